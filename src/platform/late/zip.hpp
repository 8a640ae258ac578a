#pragma once
// libzip, bound on first use (see library.hpp).
#include <zip.h>

#include "platform/late/library.hpp"

namespace corvane::platform {

#define CORVANE_ZIP_FUNCTIONS(X)                                                                 \
  X(zip_open_from_source) X(zip_fdopen) X(zip_close) X(zip_discard) X(zip_get_error) X(zip_get_num_entries)    \
  X(zip_get_name) X(zip_name_locate) X(zip_stat_init) X(zip_stat_index) X(zip_fopen_index)        \
  X(zip_fread) X(zip_fclose) X(zip_file_get_error) X(zip_file_add) X(zip_set_file_compression)    \
  X(zip_error_init) X(zip_error_fini) X(zip_error_strerror) X(zip_source_buffer)                 \
  X(zip_source_buffer_create) X(zip_source_free) X(zip_source_keep) X(zip_source_open)           \
  X(zip_source_read) X(zip_source_close) X(zip_source_stat) X(zip_source_error)

CORVANE_LATE_LIBRARY(zip_library, libzip, CORVANE_ZIP_FUNCTIONS)

}  // namespace corvane::platform
