orbivex_fuzzer(fuzz_settings_parameters SOURCES ParametersFuzz.cpp LIBS orbivex_settings)
orbivex_fuzzer(fuzz_head_message SOURCES HeadMessageFuzz.cpp LIBS orbivex_head)
orbivex_fuzzer(fuzz_platform_slcan_reader SOURCES SlcanReaderFuzz.cpp LIBS orbivex_platform_can)
orbivex_fuzzer(fuzz_calibration_files SOURCES CalibrationFilesFuzz.cpp LIBS orbivex_calibration_logic)
# The frame readers: an image pattern, and a sequence folder through orbivex-track's source.
orbivex_fuzzer(fuzz_video_frames SOURCES FrameReadFuzz.cpp ${PROJECT_SOURCE_DIR}/tools/track/FrameSource.cpp
  LIBS orbivex_video)
# The learned mode's network files.
orbivex_fuzzer(fuzz_tracker_model_files SOURCES ModelFilesFuzz.cpp LIBS orbivex_tracker_logic)
target_compile_definitions(fuzz_tracker_model_files PRIVATE ORBIVEX_SOURCE_MODEL_DIR="${ORBIVEX_SOURCE_MODEL_DIR}")
