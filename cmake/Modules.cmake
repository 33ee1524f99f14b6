# Module folders, lowest layer first: the one place that names and orders them.
# The build adds them in this order, the layering check and the tests' folders
# follow it, cmake/Format.cmake formats them, and scripts/module-graph.py reads it.
# Every folder owns its targets, and a module links only modules listed before it.
set(ORBIVEX_MODULES platform geometry settings trace video head Tracker calibration app tools)
