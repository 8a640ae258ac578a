// version.json from the update host: any body gives an offer, nothing, or a failure text, and an
// offer is always a newer version under the update host.
#include "services/update/update.hpp"
#include "support.hpp"

using namespace corvane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::as_text(data, size);
  for (std::string_view own : {"0.3.0", "v9.9.9.9", ""}) {
    auto offer = update::read_version_file(body, own, update::update_root);
    if (!offer) {
      require(utf8::is_valid(offer.error()), "a failure text is UTF-8");
      continue;
    }
    if (offer->is_null()) continue;
    require(offer->at("url").get<std::string>().starts_with(update::update_root), "an offer lies under the host");
    require(update::version_is_newer(offer->at("version").get<std::string>(), own), "an offer is newer");
    (void)offer->dump();  // strict: the texts came from parsed JSON, so they are UTF-8
  }
  // The version texts themselves, compared both ways: never both newer.
  const std::string_view a = body.substr(0, body.size() / 2), b = body.substr(body.size() / 2);
  require(!(update::version_is_newer(a, b) && update::version_is_newer(b, a)), "newer is one way only");
  require(!update::version_is_newer(a, a), "no version is newer than itself");
  return 0;
}
