#include <gtest/gtest.h>
TEST(office_files, placeholder) {}
