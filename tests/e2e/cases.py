"""The base of end-to-end test cases: a Wine prefix of their own for every test."""

import unittest

from tools.driver import drive_path, new_prefix, remove_prefix


class PrefixTestCase(unittest.TestCase):
    """A test case whose tests each get a Wine prefix of their own, removed afterwards."""

    template = "CORVANE_WINE_TEMPLATE"

    def setUp(self):
        self.prefix = new_prefix(self.template)

    def tearDown(self):
        remove_prefix(self.prefix)

    def at(self, windows_path):
        """The Linux path of a C:\\ path in the test's prefix."""
        return drive_path(self.prefix, windows_path)
