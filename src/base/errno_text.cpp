#include "base/errno_text.hpp"

#include <cerrno>
#include <cstring>

#include "base/lang.hpp"

namespace corvane {

std::string errno_text(int error) {
  char buffer[256];
  // The GNU strerror_r: the text may be a static string rather than the buffer.
  return std::string(strerror_r(error, buffer, sizeof buffer));
}

std::string write_failure_reason(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return std::string(ko_en("쓰기 권한이 없어요", "no permission to write there"));
    case EROFS: return std::string(ko_en("읽기 전용이에요", "it is read-only"));
    case ENOSPC:
    case EDQUOT: return std::string(ko_en("디스크에 빈 자리가 없어요", "the disk is full"));
    case ENOTDIR:
    case EEXIST: return std::string(ko_en("폴더 자리에 파일이 있어요", "a file stands where a folder should be"));
    default: return errno_text(error);
  }
}

}  // namespace corvane
