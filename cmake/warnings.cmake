# Warnings are on for every target of the project; fix them rather than silence them.
# -Wnull-dereference is left out: with g++ 12 at -O2 it fires inside the standard library's
# stream buffers, not in our code.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-align
                    -Wunused -Woverloaded-virtual -Wformat=2)
