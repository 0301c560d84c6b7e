# The display library finds the other boards' contexts through a client
# service that it looks up by name in the host process: the test program
# exports its symbols, as the X server does.
set_target_properties(${area}_tests PROPERTIES ENABLE_EXPORTS ON)
