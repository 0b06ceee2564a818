// Character translation between the internal character set and Unicode.
