// Host-neutral front-end code lives in this folder (option parser, configuration file,
// blitter, magnification filters).
