# The maintenance tools' benchmark: prints the backup and compaction times against zip and sqlite3.
add_executable(bench_tools ${CMAKE_CURRENT_LIST_DIR}/bench_tools.cpp)
target_link_libraries(bench_tools PRIVATE kalvero_backup kalvero_recovery)
kalvero_warnings(bench_tools)
kalvero_program(bench_tools logic)
