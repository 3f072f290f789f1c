// Writes the benchmark's files into a directory, each sealed with SetStamp:
//   profiles/pNNNNN.vgp  COUNT master profiles written by the record store
//   large.vgp            one file of SIZE bytes whose last record is the seal
//   password.dat         the code of the password "Secret", for vigprof seal --dir
// usage: make_stamp_files DIRECTORY COUNT SIZE
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/crc_stamp.h"
#include "core/password.h"
#include "core/profile_settings.h"
#include "core/profile_store.h"
#include "platform/dos/file.h"

namespace {

const std::string kSeal = "ZZ_CRC.CRCVMARK1111111111111111\r\n";

// A master profile written by the record store, as the administrators write it.
bool WriteProfile(const std::string& path, unsigned number) {
  char code[9];
  std::snprintf(code, sizeof code, "%08X", number * 2654435761u);
  ProfileSettings settings = NewProfileSettings(ProfileKind::Master);
  settings.command = "NET SEND ADMIN Virus on station " + std::to_string(number);
  TProfileStore store;
  WriteMasterProfile(store, settings, code);
  return store.Save(path.c_str()) == 0;
}

// Record lines of filler, then the seal record, size bytes in all. The filler holds the
// marker's first letter often, as profiles do.
bool WriteLargeFile(const std::string& path, std::size_t size) {
  if (size < kSeal.size()) return false;
  dos::File file;
  if (!file.Open(path, dos::OpenMode::CreateBinary)) return false;
  std::mt19937 random(42);
  std::string chunk;
  for (std::size_t left = size - kSeal.size(); left > 0;) {
    chunk.clear();
    while (chunk.size() < 65536) chunk += "LAN_MSG_CMD.CHECK " + std::to_string(random()) + " CRCV CRC C\r\n";
    std::size_t take = std::min(chunk.size(), left);
    if (!file.Write(chunk.data(), take)) return false;
    left -= take;
  }
  return file.Write(kSeal) && file.Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_stamp_files DIRECTORY COUNT SIZE\n");
    return 2;
  }
  const std::string directory = argv[1];
  const unsigned count = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  const std::size_t size = std::strtoull(argv[3], nullptr, 10);
  std::filesystem::create_directories(directory + "/profiles");
  for (unsigned i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/profiles/p%05u.vgp", i);
    if (!WriteProfile(directory + name, i) || SetStamp(directory + name) != kStampDone) {
      std::fprintf(stderr, "make_stamp_files: cannot write %s\n", name);
      return 1;
    }
  }
  std::string text = "Secret", code;
  dos::File password;
  if (MakePasswordCode(text, code) != kCodeOk || !password.Open(directory + "/password.dat", dos::OpenMode::CreateBinary) ||
      !password.Write(code) || !password.Close()) {
    std::fprintf(stderr, "make_stamp_files: cannot write password.dat\n");
    return 1;
  }
  const std::string large = directory + "/large.vgp";
  if (!WriteLargeFile(large, size) || SetStamp(large) != kStampDone) {
    std::fprintf(stderr, "make_stamp_files: cannot write large.vgp\n");
    return 1;
  }
  return 0;
}
