// The server tests' main: the shared throwaway server is made before the first test.
#include "server_fixture.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new kadrela::testing::ServerEnvironment);
    return RUN_ALL_TESTS();
}
