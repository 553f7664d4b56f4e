// Collects everything the core prints while the object lives.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

class print_capture {
 public:
  print_capture();
  ~print_capture();
  print_capture(const print_capture&) = delete;
  print_capture& operator=(const print_capture&) = delete;
  const std::string& text() const { return text_; }
  bool contains(const std::string& piece) const { return text_.find(piece) != std::string::npos; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

#ifdef RECLIFT_EXPECTED_DIR
// Whole contents of a file in tests/expected/ (empty when missing).
inline std::string read_expected(const std::string& name) {
  std::ifstream in(std::string(RECLIFT_EXPECTED_DIR) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
#endif
