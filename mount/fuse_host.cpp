#include "fuse_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "reply_pipe.h"

namespace {

// Nothing on the mount changes while it is mounted: names, attributes and
// missing names are kept by the kernel for as long as any mount lasts.
constexpr double CACHE_SECONDS = 365.0 * 24 * 3600;

tree_host& host(fuse_req_t req) { return *static_cast<tree_host*>(fuse_req_userdata(req)); }

// Everything belongs to whoever mounted it.
const uid_t OWNER = ::getuid();
const gid_t GROUP = ::getgid();

void fill_stat(const tree_node& node, uint64_t ino, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  const bool folder = !node_is_file(node.kind);
  st->st_ino = static_cast<ino_t>(ino);
  st->st_mode = folder ? S_IFDIR | 0555 : S_IFREG | 0444;
  st->st_nlink = folder ? 2 : 1;
  st->st_size = static_cast<off_t>(node.size);
  st->st_blocks = static_cast<blkcnt_t>((node.size + 511) / 512);
  st->st_uid = OWNER;
  st->st_gid = GROUP;
  st->st_mtim.tv_sec = st->st_atim.tv_sec = st->st_ctim.tv_sec = static_cast<time_t>(node.mtime);
}

void entry_of(const tree_node& node, uint64_t ino, fuse_entry_param* e) {
  std::memset(e, 0, sizeof *e);
  e->ino = ino;
  e->entry_timeout = e->attr_timeout = CACHE_SECONDS;
  fill_stat(node, ino, &e->attr);
}

// The path of an inode number and its node; false after replying the error.
bool resolve(fuse_req_t req, fuse_ino_t ino, std::string* path, tree_node* node) {
  if (!host(req).inodes.path_of(ino, path)) {
    fuse_reply_err(req, ESTALE);
    return false;
  }
  const int r = host(req).model.lookup(*path, node);
  if (r != 0) fuse_reply_err(req, -r);
  return r == 0;
}

void op_init(void* userdata, fuse_conn_info* conn) {
  static_cast<tree_host*>(userdata)->opendir_in_kernel = (conn->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0;
  // Replies spliced from the drive's file straight into the kernel.
  conn->want |= conn->capable & (FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE);
  conn->max_read = MAX_READ_BYTES;
}

void op_destroy(void* userdata) { static_cast<tree_host*>(userdata)->model.close_all(); }

void op_lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  std::string folder;
  if (!host(req).inodes.path_of(parent, &folder)) {
    fuse_reply_err(req, ESTALE);
    return;
  }
  const std::string path = child_path(folder, name);
  tree_node node;
  fuse_entry_param e;
  if (host(req).model.lookup(path, &node) != 0) {
    // Remembered as missing: nothing appears while mounted.
    std::memset(&e, 0, sizeof e);
    e.entry_timeout = CACHE_SECONDS;
    fuse_reply_entry(req, &e);
    return;
  }
  entry_of(node, host(req).inodes.number_of(path), &e);
  fuse_reply_entry(req, &e);
}

// Numbers are kept for the life of the mount: nothing to forget.
void op_forget(fuse_req_t req, fuse_ino_t, uint64_t) { fuse_reply_none(req); }
void op_forget_multi(fuse_req_t req, size_t, fuse_forget_data*) { fuse_reply_none(req); }

void op_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  std::string path;
  tree_node node;
  if (!resolve(req, ino, &path, &node)) return;
  struct stat st;
  fill_stat(node, ino, &st);
  fuse_reply_attr(req, &st, CACHE_SECONDS);
}

// Kernels that allow it open folders without asking (an ENOSYS reply says
// so once) and keep every listing; others are told to keep them.
void op_opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  if (host(req).opendir_in_kernel) {
    fuse_reply_err(req, ENOSYS);
    return;
  }
  std::string path;
  tree_node node;
  if (!resolve(req, ino, &path, &node)) return;
  if (node_is_file(node.kind)) {
    fuse_reply_err(req, ENOTDIR);
    return;
  }
  fi->fh = 0;
  fi->cache_readdir = 1;
  fi->keep_cache = 1;
  fuse_reply_open(req, fi);
}

// Entries from offset on ("." and ".." first), as many as fit in size bytes;
// with plus, each with its attributes, so that ls -l needs no lookups.
void reply_listing(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, bool plus) {
  std::string path;
  if (!host(req).inodes.path_of(ino, &path)) {
    fuse_reply_err(req, ESTALE);
    return;
  }
  std::vector<std::string> names;
  std::vector<tree_node> nodes;
  const int r = host(req).model.list_nodes(path, &names, &nodes);
  if (r != 0) {
    fuse_reply_err(req, -r);
    return;
  }
  inode_table& inodes = host(req).inodes;
  std::vector<char> buffer(size);
  size_t used = 0;
  const size_t count = names.size() + 2;
  for (size_t i = offset < 0 ? count : static_cast<size_t>(offset); i < count; ++i) {
    const bool dot = i < 2;
    const std::string name = dot ? (i == 0 ? "." : "..") : names[i - 2];
    fuse_entry_param e;
    if (dot) {
      std::memset(&e, 0, sizeof e);  // number 0: the kernel links no entry
      e.attr.st_mode = S_IFDIR;
      e.attr.st_ino = static_cast<ino_t>(i == 0 ? ino : inodes.number_of(parent_path(path)));
    } else {
      entry_of(nodes[i - 2], inodes.number_of(child_path(path, name)), &e);
    }
    char* at = buffer.data() + used;
    const size_t left = size - used;
    const off_t next = static_cast<off_t>(i + 1);
    const size_t need = plus ? fuse_add_direntry_plus(req, at, left, name.c_str(), &e, next)
                             : fuse_add_direntry(req, at, left, name.c_str(), &e.attr, next);
    if (need > left) break;
    used += need;
  }
  fuse_reply_buf(req, buffer.data(), used);
}

void op_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
  reply_listing(req, ino, size, offset, false);
}

void op_readdirplus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
  reply_listing(req, ino, size, offset, true);
}

void op_open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  std::string path;
  if (!host(req).inodes.path_of(ino, &path)) {
    fuse_reply_err(req, ESTALE);
    return;
  }
  const bool writing = (fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC) != 0;
  uint64_t handle = 0;
  const int r = host(req).model.open(path, writing, &handle);
  if (r != 0) {
    fuse_reply_err(req, -r);
    return;
  }
  fi->fh = handle;
  // Recordings are read once, in large steps: past the page cache each
  // read arrives in pieces of MAX_READ_BYTES rather than 128 KiB read-ahead
  // pieces, which more than doubles the rate. The 300-byte record stays
  // cached.
  tree_node node{};
  const bool found = host(req).model.lookup(path, &node) == 0;
  if (found && (node.kind == node_kind::recording || node.kind == node_kind::recovered_recording))
    fi->direct_io = 1;
  fi->keep_cache = 1;
  if (fuse_reply_open(req, fi) != 0) host(req).model.release(handle);
}

// Recordings on an image file or block device go from the drive's file
// into the kernel through a pipe, never through this process's memory;
// everything else, and any piece that fails, is read into a buffer.
void op_read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
  if (offset < 0) {
    fuse_reply_err(req, EINVAL);
    return;
  }
  tree_model& model = host(req).model;
  std::vector<file_piece> pieces;
  const ssize_t located = model.locate(fi->fh, static_cast<uint64_t>(offset), size, &pieces);
  if (located == 0) {
    fuse_reply_buf(req, nullptr, 0);
    return;
  }
  if (located > 0) {
    const int pipe_end = splice_into_reply_pipe(pieces, static_cast<size_t>(located));
    if (pipe_end >= 0) {
      fuse_bufvec data = FUSE_BUFVEC_INIT(static_cast<size_t>(located));
      data.buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_RETRY);
      data.buf[0].fd = pipe_end;
      fuse_reply_data(req, &data, FUSE_BUF_SPLICE_MOVE);
      return;
    }
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size > 0 ? size : 1]);
  if (!buffer) {
    fuse_reply_err(req, ENOMEM);
    return;
  }
  const ssize_t n = model.read(fi->fh, static_cast<uint64_t>(offset), buffer.get(), size);
  if (n < 0)
    fuse_reply_err(req, static_cast<int>(-n));
  else
    fuse_reply_buf(req, buffer.get(), static_cast<size_t>(n));
}

// A recording's state, reason and holes as extended attributes.
void op_getxattr(fuse_req_t req, fuse_ino_t ino, const char* name, size_t size) {
  std::string path;
  tree_node node;
  if (!resolve(req, ino, &path, &node)) return;
  std::string value;
  if (const int rc = host(req).model.attribute(path, name, &value); rc != 0) {
    fuse_reply_err(req, -rc);
    return;
  }
  if (size == 0)
    fuse_reply_xattr(req, value.size());
  else if (size < value.size())
    fuse_reply_err(req, ERANGE);
  else
    fuse_reply_buf(req, value.data(), value.size());
}

void op_listxattr(fuse_req_t req, fuse_ino_t ino, size_t size) {
  std::string path;
  tree_node node;
  if (!resolve(req, ino, &path, &node)) return;
  std::string list;
  for (const std::string& n : host(req).model.attribute_names(path)) list += n + '\0';
  if (size == 0)
    fuse_reply_xattr(req, list.size());
  else if (size < list.size())
    fuse_reply_err(req, ERANGE);
  else
    fuse_reply_buf(req, list.data(), list.size());
}

void op_release(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  host(req).model.release(fi->fh);
  fuse_reply_err(req, 0);
}

// Every call that would change the tree.
void refuse(fuse_req_t req) { fuse_reply_err(req, EROFS); }
void refuse_setattr(fuse_req_t req, fuse_ino_t, struct stat*, int, fuse_file_info*) { refuse(req); }
void refuse_mknod(fuse_req_t req, fuse_ino_t, const char*, mode_t, dev_t) { refuse(req); }
void refuse_mkdir(fuse_req_t req, fuse_ino_t, const char*, mode_t) { refuse(req); }
void refuse_name(fuse_req_t req, fuse_ino_t, const char*) { refuse(req); }
void refuse_symlink(fuse_req_t req, const char*, fuse_ino_t, const char*) { refuse(req); }
void refuse_rename(fuse_req_t req, fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned int) {
  refuse(req);
}
void refuse_link(fuse_req_t req, fuse_ino_t, fuse_ino_t, const char*) { refuse(req); }
void refuse_write(fuse_req_t req, fuse_ino_t, const char*, size_t, off_t, fuse_file_info*) { refuse(req); }
void refuse_create(fuse_req_t req, fuse_ino_t, const char*, mode_t, fuse_file_info*) { refuse(req); }
void refuse_setxattr(fuse_req_t req, fuse_ino_t, const char*, const char*, size_t, int) { refuse(req); }
void refuse_fallocate(fuse_req_t req, fuse_ino_t, int, off_t, off_t, fuse_file_info*) { refuse(req); }

fuse_lowlevel_ops make_operations() {
  fuse_lowlevel_ops ops{};
  ops.init = op_init;
  ops.destroy = op_destroy;
  ops.lookup = op_lookup;
  ops.forget = op_forget;
  ops.forget_multi = op_forget_multi;
  ops.getattr = op_getattr;
  ops.opendir = op_opendir;
  ops.readdir = op_readdir;
  ops.readdirplus = op_readdirplus;
  ops.open = op_open;
  ops.read = op_read;
  ops.release = op_release;
  ops.getxattr = op_getxattr;
  ops.listxattr = op_listxattr;
  ops.setattr = refuse_setattr;
  ops.mknod = refuse_mknod;
  ops.mkdir = refuse_mkdir;
  ops.unlink = refuse_name;
  ops.rmdir = refuse_name;
  ops.symlink = refuse_symlink;
  ops.rename = refuse_rename;
  ops.link = refuse_link;
  ops.write = refuse_write;
  ops.create = refuse_create;
  ops.setxattr = refuse_setxattr;
  ops.removexattr = refuse_name;
  ops.fallocate = refuse_fallocate;
  return ops;
}

}  // namespace

const fuse_lowlevel_ops& tree_operations() {
  static const fuse_lowlevel_ops ops = make_operations();
  return ops;
}
