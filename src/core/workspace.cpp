// The workspace block.
