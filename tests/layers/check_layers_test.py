#!/usr/bin/env python3
"""The layer check against small source trees that each plant one use the
table refuses (or one it must let through), with the real table."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layers.py")

# A tree that follows the table: every case starts from it.
CLEAN = {
    "runtime/text/text.h": "#pragma once\nnamespace runtime {\nstruct Marker {};\n}\n",
    "runtime/text/CMakeLists.txt": "installer_library(runtime_text SOURCES text.cpp)\n",
    "state/install_state.h": '#include "runtime/text/text.h"\nstruct InstallState {};\n',
    "state/CMakeLists.txt": "installer_library(state SOURCES install_state.cpp LIBS runtime_text)\n",
    "ui/form.h": "namespace ui {\nclass Form {};\n}\n",
    "ui/CMakeLists.txt": "installer_library(ui SOURCES form.cpp LIBS state)\n",
    "download/download_task.h": "namespace download {\nclass DownloadTask final {\n};\n}\n",
    "download/CMakeLists.txt": "installer_library(download_core SOURCES download_task.cpp LIBS state)\n",
    "tests/support/test_env.h": "#pragma once\n",
    "tests/CMakeLists.txt": "installer_library(test_support SOURCES support/test_env.cpp LIBS runtime_text)\n",
}

DOWNLOAD_TEST = ("installer_library(download_core SOURCES download_task.cpp LIBS state)\n"
                 "installer_test(download_task_test SOURCES download_task_test.cpp\n"
                 "  LIBS download_core test_support)\n")

# (what, files written over the clean tree, what the check must report;
# None: nothing).
CASES = [
    ("the clean tree", {}, None),
    ("an upward include", {"runtime/text/text.cpp": '#include "ui/form.h"\n'},
     "runtime/text/text.cpp:1: #include \"ui/form.h\" (ui/)"),
    ("a sideways include", {"download/download_task.cpp": '\n#include "ui/form.h"\n'},
     "download/download_task.cpp:2: #include \"ui/form.h\" (ui/)"),
    ("a forward declaration of a higher part's type",
     {"state/install_state.h": "namespace download {\nclass DownloadTask;\n}\nstruct InstallState {};\n"},
     "state/install_state.h:2: forward declaration of download::DownloadTask (download/)"),
    ("an upward link on a continued line",
     {"state/CMakeLists.txt": "installer_library(state\n  SOURCES install_state.cpp\n  LIBS runtime_text\n"
                              "       download_core)\n"},
     "state/CMakeLists.txt:1: state links download_core (download_core is in download/)"),
    ("a sideways link",
     {"download/CMakeLists.txt": "installer_library(download_core SOURCES download_task.cpp)\n"
                                 "target_link_libraries(download_core PUBLIC state ui)\n"},
     "download/CMakeLists.txt:2: download_core links ui (ui is in ui/)"),
    ("a system library the part does not list",
     {"runtime/text/CMakeLists.txt": "installer_library(runtime_text SOURCES text.cpp)\n"
                                     "target_link_libraries(runtime_text PUBLIC shell32)\n"},
     "runtime_text links shell32 (shell32 is a library runtime/text/ does not list)"),
    ("the test helpers in a product file",
     {"download/download_task.cpp": '#include "tests/support/test_env.h"\n'},
     "download/download_task.cpp:1: #include \"tests/support/test_env.h\" (tests/)"),
    ("the test helpers linked by a library",
     {"download/CMakeLists.txt": "installer_library(download_core SOURCES a.cpp LIBS state test_support)\n"},
     "download_core links test_support (test_support is in tests/)"),
    ("the test helpers in a test program",
     {"download/download_task_test.cpp": '#include "tests/support/test_env.h"\n',
      "download/CMakeLists.txt": DOWNLOAD_TEST},
     None),
    ("comments and quoted texts",
     {"state/install_state.h": "// namespace download { class DownloadTask; }\n"
                               'const char* t = "namespace download { class DownloadTask; }";\n'
                               "struct InstallState {};\n",
      "state/CMakeLists.txt": "# LIBS download_core\n"
                              'installer_library(state SOURCES install_state.cpp LIBS runtime_text) # ui\n'},
     None),
    ("a README that does not show the table", {"README.md": "# the project\n"},
     "README.md: does not show tests/layers/allowed_edges.txt as it is"),
]


def run_check(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return done.returncode, done.stdout


class LayerCheck(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp(prefix="layers-")
        self.addCleanup(shutil.rmtree, root)
        os.makedirs(os.path.join(root, "tests", "layers"))
        shutil.copy(os.path.join(HERE, "allowed_edges.txt"), os.path.join(root, "tests", "layers"))
        for path, text in {**CLEAN, **files}.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        return root

    def test_each_planted_use(self):
        for what, files, expected in CASES:
            with self.subTest(what):
                code, output = run_check(self.tree(files))
                if expected is None:
                    self.assertEqual(code, 0, output)
                else:
                    self.assertEqual(code, 1, output)
                    self.assertIn(expected, output)
                    self.assertEqual(output.count("not allowed:"), 1, output)

    # Lowest first: a part that names one below it would let a cycle in.
    def test_a_table_edge_to_a_part_not_named_above_is_refused(self):
        root = self.tree({})
        table = os.path.join(root, "tests", "layers", "allowed_edges.txt")
        with open(table, encoding="utf-8") as f:
            text = f.read()
        with open(table, "w", encoding="utf-8") as f:
            f.write("runtime/early: runtime/text\n" + text)
        code, output = run_check(root)
        self.assertEqual(code, 2, output)
        self.assertIn("runtime/early uses runtime/text, which is not named above it", output)


if __name__ == "__main__":
    unittest.main()
