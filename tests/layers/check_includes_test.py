#!/usr/bin/env python3
"""check_includes.py run on small planted source trees: each include below is refused or
let through as the layers say."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).with_name("check_includes.py")

# (file under src, its include line, refused)
CASES = [
    ("storage/backup.cpp", '#include "engine/storage/table_store.h"', True),
    ("storage/backup.cpp", '#include "engine/dbf/table_file.h"', True),
    ("cli/sql_command.cpp", '#include "engine/sql/expression.h"', True),
    ("register/ui/Window.cpp", "#include <engine/sql/parser.h>", True),
    ("storage/backup.cpp", "#include <engine/storage/table_store.h>", True),
    ("engine/table.cpp", '#include "engine/storage/table_store.h"', False),
    ("engine/sql/binder.cpp", '#include "engine/dbf/dbf_format.h"', False),
    ("engine/table.h", '#include "engine/storage/table_store.h"', True),
    ("engine/server/server_backend.h", "#include <engine/sql/ast.h>", True),
    ("engine/server/statement_translation.h", '#include "engine/sql/ast.h"', False),
    ("engine/storage/table_store.h", '#include "engine/dbf/table_file.h"', False),
    ("storage/backup.cpp", '#include "engine/database.h"', False),
    ("cli/server_command.cpp", '#include "engine/server/dbase_transfer.h"', False),
    ("cli/server_command.cpp", '#include "engine/server/select_translation.h"', False),
    ("cli/server_command.cpp", '#include "engine/server/statement_translation.h"', True),
    ("engine/server/server_backend.cpp", '#include "engine/server/statement_translation.h"', False),
    ("storage/journal.cpp", "#include <QString>", True),
    ("register/household.cpp", "#include <QtCore/QDate>", True),
    ("engine/value.cpp", "#include <qglobal.h>", True),
    ("base/text.cpp", "#include <QByteArray>", True),
    ("register/ui/Window.cpp", "#include <QWidget>", False),
    ("collections/print/receipt_painter.cpp", "#include <QPainter>", False),
    ("cli/main_command.cpp", "#include <QCoreApplication>", False),
    ("main.cpp", '#include "engine/storage/table_store.h"', True),
    ("main.cpp", "#include <QApplication>", False),
    ("main.cpp", '#include "register/ui/RegisterWindow.h"', False),
    ("storage/journal.cpp", "#include <register/household.h>", True),
    ("storage/journal.cpp", '#include "register/household.h"', True),
    ("register/household.cpp", "#include <storage/journal.h>", False),
    ("storage/journal.cpp", "#include <vector>", False),
    ("storage/journal.cpp", "#include <sys/stat.h>", False),
]


# (file under the tests' folder, its include line, refused): the tests reach the engine
# through its public headers but for the engine's own tests; layers and Qt are theirs.
TEST_CASES = [
    ("storage/startup_test.cpp", '#include "engine/storage/table_store.h"', True),
    ("support/sqlite_compare.h", "#include <engine/sql/expression.h>", True),
    ("server/select_translation_test.cpp", '#include "engine/sql/statement_cache.h"', True),
    ("engine_bench.cpp", '#include "engine/dbf/table_file.h"', True),
    ("engine_bench.cpp", '#include "engine/server/statement_translation.h"', True),
    ("engine/table_store_test.cpp", '#include "engine/storage/table_store.h"', False),
    ("storage/startup_test.cpp", '#include "engine/table_files.h"', False),
    ("register/ui/tst_window.cpp", "#include <QWidget>", False),
    ("base/text_test.cpp", '#include "register/household.h"', False),
]


def run_on(files: dict, tests: dict | None = None) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory() as tmp:
        folders = {"src": files, "tests": tests or {}}
        for folder, planted in folders.items():
            for name, text in planted.items():
                path = pathlib.Path(tmp) / folder / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text, encoding="utf-8")
        command = [sys.executable, str(SCRIPT), str(pathlib.Path(tmp) / "src")]
        if tests is not None:
            command.append(str(pathlib.Path(tmp) / "tests"))
        return subprocess.run(command, capture_output=True, text=True)


class CheckIncludes(unittest.TestCase):
    def test_each_include_is_judged_by_its_layer(self):
        for name, line, refused in CASES:
            with self.subTest(file=name, include=line):
                result = run_on({name: f"// planted\n{line}\n"})
                self.assertEqual(result.returncode, 1 if refused else 0, result.stdout)
                if refused:
                    self.assertIn(name, result.stdout)

    def test_tests_reach_the_engine_through_its_public_headers(self):
        for name, line, refused in TEST_CASES:
            with self.subTest(file=name, include=line):
                result = run_on({}, {name: f"// planted\n{line}\n"})
                self.assertEqual(result.returncode, 1 if refused else 0, result.stdout)
                if refused:
                    self.assertIn("tests/" + name, result.stdout)

    def test_a_clean_tree_passes_and_one_planted_include_fails_it(self):
        tree = {
            "engine/database.h": '#include "engine/result_set.h"\n',
            "storage/journal.cpp": '#include "engine/database.h"\n#include <string>\n',
        }
        self.assertEqual(run_on(tree).returncode, 0)
        tree["storage/startup.cpp"] = '#include "engine/storage/table_store.h"\n'
        result = run_on(tree)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.strip().splitlines(),
                         ["storage/startup.cpp: includes engine/storage/table_store.h:"
                          " an engine internal (use the engine's public headers)"])


if __name__ == "__main__":
    unittest.main()
