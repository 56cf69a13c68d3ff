// The image loader's handling of an HTTP answer on any input: a status, whether the request
// failed or its body went past the limit, and the body (cut short, of any format or none). Every
// answer ends as an image or an error of the right kind, never a crash or a hang.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "zoda/assets/assets.h"
#include "zoda/elements/image_loader.h"
#include "zoda/image/svg_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zoda::element::img::ImageCacheError;
  if (size < 3) return 0;
  static const zoda::svg_renderer::SvgRenderer renderer(std::make_shared<zoda::assets::EmptyAssetSource>());
  const zoda::SharedUri uri{zoda::SharedString("https://example.com/image")};
  zoda::http_client::HttpResult answer;
  if (data[2] & 1) {
    answer = std::unexpected<std::string>("connection reset");
  } else {
    zoda::http_client::HttpResponse response;
    response.status = uint16_t(data[0] | data[1] << 8);
    response.body.assign(reinterpret_cast<const char*>(data + 3), size - 3);
    response.body_too_large = data[2] & 2;
    answer = std::move(response);
  }
  const bool ok_status = answer && !answer->body_too_large && answer->status >= 200 && answer->status <= 299;
  auto bytes = zoda::element::img::image_bytes_from_response(uri, std::move(answer));
  if (bytes.has_value() != ok_status) std::abort();
  if (!bytes) {
    if (bytes.error().kind() == ImageCacheError::Kind::BadStatus &&
        bytes.error().bad_status()->body.find('\n') != std::string::npos)
      std::abort();  // only the first line is kept
    return 0;
  }
  auto image = zoda::element::img::decode_image(*bytes, "Uri(\"https://example.com/image\")", renderer);
  if (image && (*image)->frame_count() == 0) std::abort();
  return 0;
}
