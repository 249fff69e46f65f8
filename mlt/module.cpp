// The MLT module: registers the norvogm producer and its metadata, read
// from MLT's data folder (norvogm/producer_norvogm.yml).
#include "producer.h"

#include <framework/mlt.h>

#include <string>

namespace {

void* CreateNorvogm(mlt_profile profile, mlt_service_type, const char*, const void* arg) {
  return norvmlt::CreateProducer(profile, static_cast<const char*>(arg));
}

mlt_properties Metadata(mlt_service_type, const char*, void* data) {
  const char* dir = mlt_environment("MLT_DATA");
  if (dir == nullptr) return nullptr;
  const std::string file = std::string(dir) + "/norvogm/" + static_cast<const char*>(data);
  return mlt_properties_parse_yaml(file.c_str());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) MLT_REPOSITORY {
  MLT_REGISTER(mlt_service_producer_type, "norvogm", CreateNorvogm);
  MLT_REGISTER_METADATA(mlt_service_producer_type, "norvogm", Metadata,
                        const_cast<char*>("producer_norvogm.yml"));
}
