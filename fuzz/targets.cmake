# The fuzz targets: one line each, corvane_fuzzer(name LINKS areas...). fuzz/<name>.cpp is the
# target; fuzz/corpus/<name>/ its seeds, fuzz/regressions/<name>/ inputs that once failed (both
# run by scripts/test), fuzz/dict/<name>.dict its dictionary where the format has keywords.
# The fuzz build (fuzz/CMakeLists.txt) makes each an executable; the test build
# (tests/fuzz/CMakeLists.txt) registers each one's short run with ctest.
#
corvane_fuzzer(mcp_line LINKS corvane_tools_mcp)
corvane_fuzzer(pipe_line LINKS corvane_tools_pipe)
corvane_fuzzer(page_command LINKS corvane_shell)
corvane_fuzzer(claude_stream LINKS corvane_agent)
corvane_fuzzer(codex_events LINKS corvane_agent)
corvane_fuzzer(codex_usage LINKS corvane_agent)
corvane_fuzzer(attach_package LINKS corvane_attach)
corvane_fuzzer(attach_hwp LINKS corvane_attach)
corvane_fuzzer(attach_text LINKS corvane_attach)
corvane_fuzzer(docgen_writers LINKS corvane_docgen corvane_attach dep::zip_linked)
corvane_fuzzer(xlsx_writer LINKS corvane_docgen corvane_attach)
corvane_fuzzer(store_files LINKS corvane_services_todo corvane_services_scheduler corvane_agent)
corvane_fuzzer(version_json LINKS corvane_services_update)
corvane_fuzzer(lyrics_reply LINKS corvane_services_lyrics)
corvane_fuzzer(media_metadata LINKS corvane_services_media corvane_platform dep::gio)
corvane_fuzzer(api_sse LINKS corvane_agent)
corvane_fuzzer(command_line LINKS corvane_tools)
corvane_fuzzer(desktop_entry LINKS corvane_platform dep::gio)
corvane_fuzzer(handover_line LINKS corvane_platform)
corvane_fuzzer(redact LINKS corvane_base)
