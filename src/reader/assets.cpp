// The Reader's side of the asset scheme: the folder and token of the
// current document, read under the state lock and then served without it.
#include "assets/serve.h"
#include "reader/reader.h"

namespace ombrel {

shell::SchemeResponse Reader::serveAsset(const shell::SchemeRequest& request) {
  std::string folder, token;
  {
    std::shared_lock lock(mu_);
    folder = folder_;
    token = token_;
  }
  return serveAssetRequest(request, folder, token);
}

}  // namespace ombrel
