/* The floor of the tool server's start: a do-nothing MCP server in C that answers initialize and
 * tools/list (with no tools) on its standard streams and does nothing else, so a run of it is
 * the least a process takes to start, read two requests and answer them. */
#define _GNU_SOURCE /* memmem */
#include <string.h>
#include <unistd.h>

static void answer(const char* line, size_t size) {
  static const char initialize[] =
      "{\"id\":0,\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{}},"
      "\"protocolVersion\":\"2025-06-18\",\"serverInfo\":{\"name\":\"stub\",\"version\":\"0\"}}}\n";
  static const char tools[] = "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"tools\":[]}}\n";
  static const char call[] =
      "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"\",\"type\":\"text\"}],\"isError\":true}}\n";
  const char* reply = NULL;
  size_t reply_size = 0;
  if (memmem(line, size, "\"initialize\"", 12)) reply = initialize, reply_size = sizeof initialize - 1;
  else if (memmem(line, size, "\"tools/list\"", 12)) reply = tools, reply_size = sizeof tools - 1;
  else if (memmem(line, size, "\"tools/call\"", 12)) reply = call, reply_size = sizeof call - 1;
  while (reply_size > 0) {
    ssize_t n = write(1, reply, reply_size);
    if (n <= 0) return;
    reply += n, reply_size -= (size_t)n;
  }
}

int main(void) {
  static char buffer[1 << 16];
  size_t held = 0;
  for (;;) {
    ssize_t n = read(0, buffer + held, sizeof buffer - held);
    if (n <= 0) return 0;
    held += (size_t)n;
    char* start = buffer;
    char* end;
    while ((end = memchr(start, '\n', held - (size_t)(start - buffer))) != NULL) {
      answer(start, (size_t)(end - start));
      start = end + 1;
    }
    held -= (size_t)(start - buffer);
    memmove(buffer, start, held);
    if (held == sizeof buffer) held = 0; /* a line longer than the buffer is dropped */
  }
}
