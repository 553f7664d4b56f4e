// Attaches an image file to a loop device for the lifetime of the object
// (root and losetup needed); detaches exactly that device afterwards.
#pragma once
#include <string>

class loop_device {
 public:
  loop_device(const std::string& image, bool read_only);
  ~loop_device();
  loop_device(const loop_device&) = delete;
  loop_device& operator=(const loop_device&) = delete;
  // "/dev/loopN", or empty when attaching was not possible.
  const std::string& path() const { return path_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::string path_;
  std::string why_not_;
};
