# Read by ctest before it runs any test: what every test inherits from ctest itself.
#
# No test reaches a session bus or a display it did not start. A test that needs a session bus
# runs on one its harness starts (tests/support/with-xvfb, with-keyring, the compositors'); any
# other finds an address that refuses at once. With no address at all, GLib and libdbus start a
# bus of their own through dbus-launch whenever a display is set, and that bus outlives the test;
# with the user's own address or display, a test would reach the user's desktop.
set(ENV{DBUS_SESSION_BUS_ADDRESS} "unix:path=/dev/null/corvane-no-session-bus")
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
