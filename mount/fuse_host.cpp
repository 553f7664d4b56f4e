#include "fuse_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "reply_pipe.h"
#include "tree_model.h"

namespace {

// Nothing on the mount changes while it is mounted.
constexpr double CACHE_SECONDS = 3600;

tree_model& model() { return *static_cast<tree_model*>(fuse_get_context()->private_data); }

void fill_stat(const tree_node& node, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  const bool folder = node.kind != node_kind::work_dir && node.kind != node_kind::recording;
  st->st_mode = folder ? S_IFDIR | 0555 : S_IFREG | 0444;
  st->st_nlink = folder ? 2 : 1;
  st->st_size = static_cast<off_t>(node.size);
  st->st_blocks = static_cast<blkcnt_t>((node.size + 511) / 512);
  st->st_uid = ::getuid();
  st->st_gid = ::getgid();
  st->st_mtim.tv_sec = st->st_atim.tv_sec = st->st_ctim.tv_sec = static_cast<time_t>(node.mtime);
}

void* op_init(fuse_conn_info* conn, fuse_config* cfg) {
  // Replies spliced from the drive's file straight into the kernel.
  conn->want |= conn->capable & (FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE);
  conn->max_read = MAX_READ_BYTES;
  cfg->kernel_cache = 1;
  cfg->entry_timeout = cfg->attr_timeout = cfg->negative_timeout = CACHE_SECONDS;
  return fuse_get_context()->private_data;
}

void op_destroy(void* private_data) { static_cast<tree_model*>(private_data)->close_all(); }

int op_getattr(const char* path, struct stat* st, fuse_file_info*) {
  tree_node node;
  int r = model().lookup(path, &node);
  if (r == 0) fill_stat(node, st);
  return r;
}

int op_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  std::vector<std::string> names;
  int r = model().list(path, &names);
  if (r != 0) return r;
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
  for (const std::string& name : names)
    if (fill(buffer, name.c_str(), nullptr, 0, fuse_fill_dir_flags{}) != 0) break;
  return 0;
}

int op_open(const char* path, fuse_file_info* fi) {
  const bool writing = (fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC) != 0;
  uint64_t handle = 0;
  int r = model().open(path, writing, &handle);
  if (r != 0) return r;
  fi->fh = handle;
  // Recordings are read once, in large steps: past the page cache each
  // read arrives in pieces of MAX_READ_BYTES rather than 128 KiB read-ahead
  // pieces, which more than doubles the rate. The 300-byte record stays
  // cached.
  tree_node node{};
  if (model().lookup(path, &node) == 0 && node.kind == node_kind::recording) fi->direct_io = 1;
  else fi->keep_cache = 1;
  return 0;
}

// A reply of bufvec bufp holding one buffer.
int reply_with(fuse_bufvec** bufp, const fuse_buf& buf) {
  auto* vec = static_cast<fuse_bufvec*>(std::malloc(sizeof(fuse_bufvec)));
  if (!vec) return -ENOMEM;
  *vec = FUSE_BUFVEC_INIT(buf.size);
  vec->buf[0] = buf;
  *bufp = vec;
  return 0;
}

// Recordings on an image file or block device go from the drive's file
// into the kernel through a pipe, never through this process's memory;
// everything else, and any piece that fails, is read into a buffer.
int op_read_buf(const char*, fuse_bufvec** bufp, size_t size, off_t offset, fuse_file_info* fi) {
  if (offset < 0) return -EINVAL;
  std::vector<file_piece> pieces;
  const ssize_t located = model().locate(fi->fh, static_cast<uint64_t>(offset), size, &pieces);
  if (located >= 0) {
    const int pipe_end = located > 0 ? splice_into_reply_pipe(pieces, static_cast<size_t>(located)) : -1;
    if (located == 0 || pipe_end >= 0) {
      fuse_buf buf = FUSE_BUFVEC_INIT(static_cast<size_t>(located)).buf[0];
      if (located > 0) {
        buf.flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_RETRY);
        buf.fd = pipe_end;
      }
      return reply_with(bufp, buf);
    }
  }
  fuse_buf buf = FUSE_BUFVEC_INIT(size).buf[0];
  buf.mem = std::malloc(size > 0 ? size : 1);
  if (!buf.mem) return -ENOMEM;
  const ssize_t n = model().read(fi->fh, static_cast<uint64_t>(offset), buf.mem, size);
  if (n < 0) {
    std::free(buf.mem);
    return static_cast<int>(n);
  }
  buf.size = static_cast<size_t>(n);
  const int r = reply_with(bufp, buf);
  if (r != 0) std::free(buf.mem);
  return r;
}

int op_release(const char*, fuse_file_info* fi) {
  model().release(fi->fh);
  return 0;
}

// Every call that would change the tree.
int refuse_path(const char*) { return -EROFS; }
int refuse_path_mode(const char*, mode_t) { return -EROFS; }
int refuse_two_paths(const char*, const char*) { return -EROFS; }
int refuse_rename(const char*, const char*, unsigned int) { return -EROFS; }
int refuse_mknod(const char*, mode_t, dev_t) { return -EROFS; }
int refuse_chmod(const char*, mode_t, fuse_file_info*) { return -EROFS; }
int refuse_chown(const char*, uid_t, gid_t, fuse_file_info*) { return -EROFS; }
int refuse_truncate(const char*, off_t, fuse_file_info*) { return -EROFS; }
int refuse_write(const char*, const char*, size_t, off_t, fuse_file_info*) { return -EROFS; }
int refuse_create(const char*, mode_t, fuse_file_info*) { return -EROFS; }
int refuse_utimens(const char*, const timespec[2], fuse_file_info*) { return -EROFS; }
int refuse_setxattr(const char*, const char*, const char*, size_t, int) { return -EROFS; }
int refuse_removexattr(const char*, const char*) { return -EROFS; }
int refuse_fallocate(const char*, int, off_t, off_t, fuse_file_info*) { return -EROFS; }

fuse_operations make_operations() {
  fuse_operations ops{};
  ops.init = op_init;
  ops.destroy = op_destroy;
  ops.getattr = op_getattr;
  ops.readdir = op_readdir;
  ops.open = op_open;
  ops.read_buf = op_read_buf;
  ops.release = op_release;
  ops.mknod = refuse_mknod;
  ops.mkdir = refuse_path_mode;
  ops.unlink = refuse_path;
  ops.rmdir = refuse_path;
  ops.symlink = refuse_two_paths;
  ops.rename = refuse_rename;
  ops.link = refuse_two_paths;
  ops.chmod = refuse_chmod;
  ops.chown = refuse_chown;
  ops.truncate = refuse_truncate;
  ops.write = refuse_write;
  ops.create = refuse_create;
  ops.utimens = refuse_utimens;
  ops.setxattr = refuse_setxattr;
  ops.removexattr = refuse_removexattr;
  ops.fallocate = refuse_fallocate;
  return ops;
}

}  // namespace

const fuse_operations& tree_operations() {
  static const fuse_operations ops = make_operations();
  return ops;
}
