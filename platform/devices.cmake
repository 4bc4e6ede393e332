# The real devices: the window, the sound and the spooler.
