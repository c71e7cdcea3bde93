// The stand-in PDF printer's driver file has no code of its own: the add-in and the converter
// read only its version resource (printer_driver.rc) and that it is there.
