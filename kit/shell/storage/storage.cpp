#include "kit/shell/storage/storage.h"

namespace rizi_vivuz::storage {

Storage Storage::session() { return Storage({}, false); }

Storage Storage::load(std::string path) { return Storage(std::move(path), true); }

}  // namespace rizi_vivuz::storage
