#include "internal/sockbuf/sockbuf.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace kandro::sockbuf {
namespace {

bool intOption(int fd, int name, int& out) {
  socklen_t len = sizeof(out);
  return getsockopt(fd, SOL_SOCKET, name, &out, &len) == 0;
}

bool isTcp(int fd) {
  int type = 0, domain = 0, protocol = 0;
  if (!intOption(fd, SO_TYPE, type) || !intOption(fd, SO_DOMAIN, domain) ||
      !intOption(fd, SO_PROTOCOL, protocol)) {
    return false;
  }
  return type == SOCK_STREAM && (domain == AF_INET || domain == AF_INET6) &&
         protocol == IPPROTO_TCP;
}

}  // namespace

bool ForCall(int fd, bool call) {
  if (fd < 0 || !isTcp(fd)) return false;
  int size = call ? kCallSendBufferBytes : kBulkSendBufferBytes;
  return setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size)) == 0;
}

}  // namespace kandro::sockbuf
