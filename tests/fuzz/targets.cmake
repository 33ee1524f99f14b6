orbivex_fuzzer(fuzz_settings_parameters SOURCES ParametersFuzz.cpp LIBS orbivex_settings)
orbivex_fuzzer(fuzz_head_message SOURCES HeadMessageFuzz.cpp LIBS orbivex_head orbivex_trace orbivex_platform_trace4all)
orbivex_fuzzer(fuzz_platform_slcan_reader SOURCES SlcanReaderFuzz.cpp LIBS orbivex_platform_can)
orbivex_fuzzer(fuzz_calibration_files SOURCES CalibrationFilesFuzz.cpp LIBS orbivex_calibration_logic)
# The frame readers: an image pattern, and a sequence folder through orbivex-track's source.
orbivex_fuzzer(fuzz_video_frames SOURCES FrameReadFuzz.cpp ${PROJECT_SOURCE_DIR}/tools/track/FrameSource.cpp
  LIBS orbivex_video orbivex_trace orbivex_platform_trace4all)
