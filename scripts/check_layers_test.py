#!/usr/bin/env python3
"""Tests of scripts/check_layers.py on small source trees: a check that lets an
upward include through (or flags a downward one) guards nothing.

  python3 scripts/check_layers_test.py
"""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# Files every tree has, so that includes of them resolve.
PRESENT = [
    "src/core/control/context.h",
    "src/core/settings/settings_context.h",
    "src/core/window_port.h",
    "src/core/engine/crawl_state.h",
    "src/core/settings/history.h",
    "src/core/net/update_check.h",
    "src/core/control/download_queue.h",
    "src/gui/settings/list_dlg.h",
    "src/cli/cli_options.h",
    "src/core/engine/page_text.h",
    "src/core/index/search_index.h",
]


class CheckLayersTest(unittest.TestCase):
    def run_on(self, path, include):
        with tempfile.TemporaryDirectory() as root:
            for name in PRESENT:
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                open(os.path.join(root, name), "w").close()
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "a") as f:
                f.write(f'#include <vector>\n\n#include "{include}"\n')
            return check_layers.violations(root)

    def test_each_include_by_the_order(self):
        cases = [
            # (including file, include, flagged)
            ("src/core/engine/link_thread.cpp", "control/download_queue.h", True),
            ("src/core/engine/link_thread.cpp", "control/context.h", True),
            ("src/core/engine/link_thread.cpp", "settings/history.h", True),
            ("src/core/engine/link_thread.cpp", "engine/crawl_state.h", False),
            ("src/core/engine/link_thread.cpp", "crawl_state.h", False),  # beside it
            # base need not exist yet: its folder name alone places it lowest.
            ("src/core/engine/format_user.cpp", "base/format.h", False),
            ("src/core/base/format.cpp", "engine/crawl_state.h", True),
            ("src/core/base/format.cpp", "base/format.h", False),
            ("src/core/window_port.h", "settings/history.h", True),
            ("src/core/window_port.h", "control/context.h", True),
            ("src/core/settings/history.cpp", "control/download_queue.h", True),
            ("src/core/settings/history.cpp", "net/update_check.h", True),  # siblings
            ("src/core/net/update_check.cpp", "settings/history.h", True),
            ("src/core/settings/history.cpp", "control/context.h", True),
            ("src/core/settings/history.cpp", "settings/settings_context.h", False),
            ("src/core/net/update_check.cpp", "control/context.h", True),
            ("src/gui/mainwindow/main_dlg.cpp", "control/context.h", False),
            ("src/core/control/log.cpp", "context.h", False),  # beside it
            ("src/core/settings/history.cpp", "window_port.h", False),
            ("src/core/settings/history.cpp", "engine/crawl_state.h", False),
            ("src/core/control/log.cpp", "net/update_check.h", False),
            ("src/core/control/log.cpp", "settings/history.h", False),
            # The GUI's own settings folder is found before the core's.
            ("src/gui/mainwindow/main_dlg.cpp", "settings/list_dlg.h", False),
            ("src/gui/mainwindow/main_dlg.cpp", "control/download_queue.h", False),
            ("src/gui/mainwindow/main_dlg.cpp", "cli_options.h", False),  # not found from gui
            ("src/cli/main.cpp", "cli_options.h", False),
            ("src/core/control/log.cpp", "gui_window_port.moc", False),  # generated
            # The index sees the page text of the engine and nothing else of it.
            ("src/core/index/page_reader.cpp", "engine/page_text.h", False),
            ("src/core/index/page_reader.cpp", "engine/crawl_state.h", True),
            ("src/core/index/page_reader.cpp", "base/format.h", False),
            ("src/core/index/indexer.cpp", "control/context.h", True),
            ("src/core/index/indexer.cpp", "settings/history.h", True),
            ("src/core/index/indexer.cpp", "window_port.h", True),  # beside it
            ("src/core/engine/page_text.cpp", "index/search_index.h", True),
            ("src/core/control/log.cpp", "index/search_index.h", False),
            ("src/cli/cli_search.cpp", "index/search_index.h", False),
            # Tests may include anything.
            ("tests/core/engine/page_text_test.cpp", "control/context.h", False),
        ]
        for path, include, flagged in cases:
            with self.subTest(path=path, include=include):
                found = self.run_on(path, include)
                self.assertEqual(bool(found), flagged, found)
                if flagged:
                    self.assertTrue(found[0].startswith(path + ":3: "), found)

    def test_a_front_end_including_the_other_is_flagged(self):
        found = self.run_on("src/gui/app/main.cpp", "../../cli/cli_options.h")
        self.assertEqual(len(found), 1, found)


if __name__ == "__main__":
    unittest.main()
