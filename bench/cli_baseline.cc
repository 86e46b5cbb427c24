// The floors the command line benchmarks compare against, as one small
// program so that they pay the same process start as the tool does:
//   cli_baseline hash <tickets folder>   read and SHA-256 every <key>/ticket.md
//   cli_baseline write <file> <bytes>    one durable write: a sibling temporary
//                                        file written and synced, renamed onto
//                                        the file, the folder synced
// Built by cli_bench.sh with the system compiler; not part of the product.
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool read_whole(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

int hash_all(const std::string& tickets) {
  DIR* dir = opendir(tickets.c_str());
  if (dir == nullptr) return 1;
  std::string bytes;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  size_t files = 0;
  unsigned char fold = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (!read_whole(tickets + "/" + entry->d_name + "/ticket.md", bytes)) continue;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    fold ^= digest[0];
    ++files;
  }
  closedir(dir);
  std::printf("%zu %u\n", files, fold);
  return 0;
}

int durable_write(const std::string& target, size_t size) {
  std::string folder = target.substr(0, target.rfind('/'));
  std::string temporary = target + ".baseline.tmp";
  std::string bytes(size, 'x');
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0) return 1;
  close(fd);
  if (rename(temporary.c_str(), target.c_str()) != 0) return 1;
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) return 1;
  close(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "hash") return hash_all(argv[2]);
  if (argc >= 4 && std::string(argv[1]) == "write") return durable_write(argv[2], std::strtoul(argv[3], nullptr, 10));
  std::fprintf(stderr, "usage: cli_baseline hash <tickets folder> | write <file> <bytes>\n");
  return 2;
}
