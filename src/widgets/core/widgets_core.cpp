// Widget framework core.
