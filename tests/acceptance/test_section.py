"""Section by section from the site wizard to the summary files: waits for the section-by-section
Setup page with the site configuration wizard and the Summary page, which this build does not have
yet (the Measurement page alone cannot take a measurement from its start: it needs the wizard's
site)."""
import unittest


@unittest.skip("the section-by-section Setup page, its site wizard and the Summary page are not built yet")
class SectionBySection(unittest.TestCase):
    def test_a_measurement_from_the_wizard_to_the_three_summary_files(self):
        pass
