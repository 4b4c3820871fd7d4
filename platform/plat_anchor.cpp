// Keeps each platform library non-empty while its backends grow.
