// Playable copies and previews through libavformat, libavcodec and libswscale.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {
// Also keeps the size within the int that AVProbeData takes.
constexpr size_t PROBE_BYTES = 1 << 20;
constexpr int PREVIEW_WIDTH = 160;
// Counts packets of all streams, so a source whose video never decodes is given up instead of read
// to its end.
constexpr int MAX_PREVIEW_PACKETS = 2000;

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(code, text, sizeof text);
  return text;
}

// The container format the first bytes show, judged from the content alone:
// a name ending in .dav must not make FFmpeg guess.
const AVInputFormat* probe_bytes(const unsigned char* bytes, size_t size, std::string* why) {
  const size_t got = std::min(size, PROBE_BYTES);
  // FFmpeg's probing may read past the data, so the copy ends in AVPROBE_PADDING_SIZE zero bytes
  // that the caller's buffer need not have.
  std::vector<unsigned char> buffer(got + AVPROBE_PADDING_SIZE, 0);
  std::copy(bytes, bytes + got, buffer.begin());
  AVProbeData probe{};
  probe.filename = "";
  probe.buf = buffer.data();
  probe.buf_size = static_cast<int>(got);
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  // A score this low is FFmpeg's own sign of a weak guess that wants more data, so it counts as
  // not recognised.
  if (!format || score <= AVPROBE_SCORE_RETRY) {
    *why = "not playable: FFmpeg does not recognise the stream";
    return nullptr;
  }
  return format;
}

const AVInputFormat* probe_content(const std::string& path, std::string* why) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *why = "cannot open " + path;
    return nullptr;
  }
  std::vector<unsigned char> buffer(PROBE_BYTES);
  const size_t got = std::fread(buffer.data(), 1, PROBE_BYTES, f);
  std::fclose(f);
  // Only the bytes read are probed; a file shorter than PROBE_BYTES is no error.
  return probe_bytes(buffer.data(), got, why);
}

// Bytes in memory read as a stream by libavformat.
struct memory_source {
  // Not owned: the string must stay alive and unchanged while the input is open.
  const std::string* bytes;
  size_t at = 0;
};

int read_memory(void* opaque, uint8_t* buffer, int size) {
  auto* m = static_cast<memory_source*>(opaque);
  // Cannot wrap around, because at never passes the size: reads stop there and seek_memory refuses
  // a target beyond it.
  const size_t n = std::min(static_cast<size_t>(size), m->bytes->size() - m->at);
  // libavformat wants the end of the data as this code and not as a count of 0.
  if (n == 0) return AVERROR_EOF;
  std::copy_n(m->bytes->data() + m->at, n, buffer);
  m->at += n;
  return static_cast<int>(n);
}

int64_t seek_memory(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<memory_source*>(opaque);
  const auto size = static_cast<int64_t>(m->bytes->size());
  // With this flag libavformat asks for the size only; the position must not move.
  if (whence & AVSEEK_SIZE) return size;
  // The mask drops FFmpeg's extra flag bits and leaves SEEK_SET, SEEK_CUR or SEEK_END. With 1000
  // bytes, SEEK_END and -100 lead to 900.
  const int64_t base = (whence & 3) == SEEK_CUR   ? static_cast<int64_t>(m->at)
                       : (whence & 3) == SEEK_END ? size
                                                  : 0;
  const int64_t to = base + offset;
  // The position just past the last byte is allowed; the next read there reports the end.
  if (to < 0 || to > size) return -1;
  m->at = static_cast<size_t>(to);
  return to;
}

struct input_file {
  AVFormatContext* ctx = nullptr;
  // io keeps a pointer to this member, so an input_file must stay where it is once
  // open_memory_input has filled it.
  memory_source memory{nullptr};
  AVIOContext* io = nullptr;  // for bytes in memory
  // The format context goes first, since it reads through io and does not free an io set by its
  // user. The buffer is freed through io->buffer because libavformat may have replaced the one it
  // was given.
  ~input_file() {
    avformat_close_input(&ctx);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

// Finds the streams of an opened input and its video; false with *why.
bool find_video(input_file* in, int* video, std::string* why) {
  int rc = avformat_find_stream_info(in->ctx, nullptr);
  if (rc < 0) {
    *why = "not playable: " + av_text(rc);
    return false;
  }
  *video = av_find_best_stream(in->ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // After this check callers can index streams with *video and count on a known codec.
  if (*video < 0 || in->ctx->streams[*video]->codecpar->codec_id == AV_CODEC_ID_NONE ||
      in->ctx->streams[*video]->codecpar->width <= 0) {
    *why = "not playable: no video stream FFmpeg recognises";
    return false;
  }
  return true;
}

// Opens bytes held in memory as the format their content shows.
bool open_memory_input(const std::string& bytes, input_file* in, int* video, std::string* why) {
  const AVInputFormat* format = probe_bytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                                            bytes.size(), why);
  if (!format) return false;
  constexpr int IO_BUFFER_BYTES = 64 * 1024;
  // Must come from av_malloc, because libavformat may free or replace the buffer.
  auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_BYTES));
  in->memory.bytes = &bytes;
  in->io = buffer ? avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, &in->memory, read_memory, nullptr,
                                       seek_memory)
                  : nullptr;
  in->ctx = in->io ? avformat_alloc_context() : nullptr;
  if (!in->ctx) {
    // Without io nobody else holds the buffer, so it is freed here; otherwise ~input_file frees it
    // through io.
    if (!in->io) av_free(buffer);
    *why = "out of memory";
    return false;
  }
  // Set before opening, so that libavformat reads from memory; no file name is passed.
  in->ctx->pb = in->io;
  // On failure this call frees the context and sets in->ctx to null, so ~input_file does not free
  // it again.
  int rc = avformat_open_input(&in->ctx, nullptr, format, nullptr);
  if (rc < 0) {
    *why = "not playable: " + av_text(rc);
    return false;
  }
  return find_video(in, video, why);
}

// Opens source as the format its content shows; false with *why.
bool open_input(const std::string& source, input_file* in, int* video, std::string* why) {
  const AVInputFormat* format = probe_content(source, why);
  if (!format) return false;
  // ctx is still null, so libavformat allocates it. Passing the format keeps the file name from
  // choosing one.
  int rc = avformat_open_input(&in->ctx, source.c_str(), format, nullptr);
  if (rc < 0) {
    *why = "not playable: " + av_text(rc);
    return false;
  }
  return find_video(in, video, why);
}

struct output_file {
  AVFormatContext* ctx = nullptr;
  ~output_file() {
    // Closes the file when remux leaves early. After a full copy avio_closep has already set pb to
    // null and this is skipped.
    if (ctx && ctx->pb) avio_closep(&ctx->pb);
    avformat_free_context(ctx);
  }
};

struct packet {
  AVPacket* p = av_packet_alloc();
  ~packet() { av_packet_free(&p); }
};

// Copies the packets of source into temp without decoding them: choose the streams, write the
// header, move each packet's times, write the trailer. After a failure a partial file can remain
// at temp, which remux_to_mp4 removes.
bool remux(const std::string& source, const std::string& temp, const mp4_times& times, std::string* why) {
  input_file in;
  int video = -1;
  if (!open_input(source, &in, &video, why)) return false;
  output_file out;
  int rc = avformat_alloc_output_context2(&out.ctx, nullptr, "mp4", temp.c_str());
  if (rc < 0 || !out.ctx) {
    *why = "cannot make an MP4: " + av_text(rc);
    return false;
  }
  // From input stream to output stream, -1 for one left out: video, data, audio gives 0, -1, 1.
  std::vector<int> map(in.ctx->nb_streams, -1);
  int mapped = 0;
  for (unsigned i = 0; i < in.ctx->nb_streams; ++i) {
    const AVCodecParameters* par = in.ctx->streams[i]->codecpar;
    const bool wanted = par->codec_type == AVMEDIA_TYPE_VIDEO || par->codec_type == AVMEDIA_TYPE_AUDIO;
    // Streams MP4 cannot hold are left out without an error; only the chosen video stream is
    // required, which is checked after the loop.
    if (!wanted || avformat_query_codec(out.ctx->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) != 1) continue;
    AVStream* s = avformat_new_stream(out.ctx, nullptr);
    if (!s || avcodec_parameters_copy(s->codecpar, par) < 0) {
      *why = "cannot make an MP4 stream";
      return false;
    }
    // The tag belongs to the source's container; 0 lets the MP4 muxer choose its own.
    s->codecpar->codec_tag = 0;
    // Only a proposal: avformat_write_header may change it, so packets are later rescaled to the
    // output stream's time base as it then stands.
    s->time_base = in.ctx->streams[i]->time_base;
    map[i] = mapped++;
  }
  if (map[static_cast<size_t>(video)] < 0) {
    *why = "not playable: the video codec cannot be stored in MP4 without re-encoding";
    return false;
  }
  if (!times.creation_utc.empty())
    av_dict_set(&out.ctx->metadata, "creation_time", times.creation_utc.c_str(), 0);
  if (!times.recorder_time.empty())
    av_dict_set(&out.ctx->metadata, "recorder_time", times.recorder_time.c_str(), 0);
  if (!times.real_time.empty()) av_dict_set(&out.ctx->metadata, "real_time", times.real_time.c_str(), 0);
  // Tags of the program's own names are kept only as metadata keys.
  AVDictionary* header_options = nullptr;
  av_dict_set(&header_options, "movflags", "use_metadata_tags", 0);
  rc = avio_open(&out.ctx->pb, temp.c_str(), AVIO_FLAG_WRITE);
  if (rc >= 0) rc = avformat_write_header(out.ctx, &header_options);
  // Freed before rc is looked at, so both outcomes release whatever options are left.
  av_dict_free(&header_options);
  if (rc < 0) {
    *why = "cannot write " + temp + ": " + av_text(rc);
    return false;
  }
  packet pkt;
  uint64_t written = 0;
  // The copy starts at time 0, as players expect (MPEG-TS starts anywhere).
  const int64_t start = in.ctx->start_time == AV_NOPTS_VALUE ? 0 : in.ctx->start_time;
  while ((rc = av_read_frame(in.ctx, pkt.p)) >= 0) {
    // Some containers reveal streams only while being read, so an index can lie beyond the map;
    // such packets are skipped.
    const int target = pkt.p->stream_index < static_cast<int>(map.size()) ? map[pkt.p->stream_index] : -1;
    if (target >= 0) {
      const AVRational from = in.ctx->streams[pkt.p->stream_index]->time_base;
      // start is in microseconds and packet times are in the stream's own units. At 90000 ticks a
      // second a start of 1400000 is 126000 ticks, so a pts of 129600 becomes 3600.
      const int64_t shift = av_rescale_q(start, AV_TIME_BASE_Q, from);
      // AV_NOPTS_VALUE marks a missing time; shifting it would turn it into an ordinary number.
      if (pkt.p->pts != AV_NOPTS_VALUE) pkt.p->pts -= shift;
      if (pkt.p->dts != AV_NOPTS_VALUE) pkt.p->dts -= shift;
      av_packet_rescale_ts(pkt.p, from, out.ctx->streams[target]->time_base);
      pkt.p->stream_index = target;
      // The byte position in the source means nothing in the new file; -1 says unknown.
      pkt.p->pos = -1;
      // Takes over the packet's data and leaves the packet blank, so the unref below matters for
      // the skipped packets and does nothing for the written ones.
      const int w = av_interleaved_write_frame(out.ctx, pkt.p);
      if (w < 0) {
        *why = "cannot write " + temp + ": " + av_text(w);
        return false;
      }
      ++written;
    }
    av_packet_unref(pkt.p);
  }
  // The loop ends on any negative code, but only the end of the file makes a complete copy; a read
  // error must not pass as a shorter recording.
  if (rc != AVERROR_EOF) {
    *why = "the stream breaks off: " + av_text(rc);
    return false;
  }
  if (written == 0) {
    *why = "not playable: no packet could be read";
    return false;
  }
  // The trailer completes the index that players need to find the frames.
  rc = av_write_trailer(out.ctx);
  // Closed here and not left to ~output_file, so that an error in writing the last buffered bytes
  // is still reported.
  if (rc >= 0) rc = avio_closep(&out.ctx->pb);
  if (rc < 0) {
    *why = "cannot write " + temp + ": " + av_text(rc);
    return false;
  }
  return true;
}

struct codec_context {
  AVCodecContext* ctx = nullptr;
  ~codec_context() { avcodec_free_context(&ctx); }
};

struct frame {
  AVFrame* f = av_frame_alloc();
  ~frame() { av_frame_free(&f); }
};

// The frame as a PNG of at most PREVIEW_WIDTH pixels across.
bool encode_png(const AVFrame* decoded, std::string* png, std::string* why) {
  // Smaller frames keep their size. The division below needs a width above 0, which
  // first_frame_png checks.
  const int width = decoded->width > PREVIEW_WIDTH ? PREVIEW_WIDTH : decoded->width;
  // Keeps the proportions: 1920 x 1080 gives 1080 * 160 / 1920 = 90. The product is taken in 64
  // bits, and a very flat frame such as 4000 x 10, which would round to 0, gets one row.
  const int height = std::max(
      1, static_cast<int>(static_cast<int64_t>(decoded->height) * width / decoded->width));
  // Converts the pixel format along with the size, because the encoder below is opened for RGB24.
  SwsContext* scale = sws_getContext(decoded->width, decoded->height,
                                     static_cast<AVPixelFormat>(decoded->format), width, height,
                                     AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  frame rgb;
  if (!scale || !rgb.f) {
    sws_freeContext(scale);
    *why = "cannot scale the frame";
    return false;
  }
  rgb.f->format = AV_PIX_FMT_RGB24;
  rgb.f->width = width;
  rgb.f->height = height;
  // av_frame_get_buffer works out the size from the format, width and height set above, so it must
  // follow them.
  bool ok = av_frame_get_buffer(rgb.f, 0) >= 0 &&
            sws_scale(scale, decoded->data, decoded->linesize, 0, decoded->height, rgb.f->data,
                      rgb.f->linesize) > 0;
  sws_freeContext(scale);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
  codec_context enc;
  if (ok && encoder && (enc.ctx = avcodec_alloc_context3(encoder))) {
    enc.ctx->width = width;
    enc.ctx->height = height;
    enc.ctx->pix_fmt = AV_PIX_FMT_RGB24;
    // An encoder must have a time base to open, though a single picture has no timing.
    enc.ctx->time_base = AVRational{1, 25};
    packet pkt;
    ok = avcodec_open2(enc.ctx, encoder, nullptr) >= 0 && avcodec_send_frame(enc.ctx, rgb.f) >= 0 &&
         avcodec_receive_packet(enc.ctx, pkt.p) >= 0;
    if (ok) png->assign(reinterpret_cast<const char*>(pkt.p->data), static_cast<size_t>(pkt.p->size));
  } else {
    ok = false;
  }
  if (!ok) *why = "cannot encode the preview";
  return ok;
}

// The first decodable video frame of an opened input as a PNG.
bool first_frame_png(input_file& in, int video, std::string* png, std::string* why) {
  const AVCodecParameters* par = in.ctx->streams[video]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  codec_context dec;
  // The stream's parameters have to be in the context before it is opened, since decoders may need
  // the size and setup data they carry.
  if (!decoder || !(dec.ctx = avcodec_alloc_context3(decoder)) ||
      avcodec_parameters_to_context(dec.ctx, par) < 0 || avcodec_open2(dec.ctx, decoder, nullptr) < 0) {
    *why = "no decoder for the video";
    return false;
  }
  packet pkt;
  frame decoded;
  for (int n = 0; n < MAX_PREVIEW_PACKETS && av_read_frame(in.ctx, pkt.p) >= 0; ++n) {
    const bool ours = pkt.p->stream_index == video;
    // A refused packet is not fatal: a recording may begin between key frames, so the loop goes on
    // to the next one.
    const bool sent = ours && avcodec_send_packet(dec.ctx, pkt.p) >= 0;
    av_packet_unref(pkt.p);
    // A decoder may want several packets before it gives a frame; until then receiving fails and
    // reading continues.
    if (sent && avcodec_receive_frame(dec.ctx, decoded.f) >= 0 && decoded.f->width > 0)
      return encode_png(decoded.f, png, why);
  }
  *why = "no frame could be decoded";
  return false;
}
}  // namespace

bool media_support_built() { return true; }

bool remux_to_mp4(const std::string& source, const std::string& dest, const mp4_times& times,
                  std::string* why) {
  // Applies to the whole process, not just this call; failures reach the caller through *why.
  av_log_set_level(AV_LOG_QUIET);
  // Beside dest, so the rename stays within one directory, and an unfinished copy never bears the
  // final name.
  const std::string temp = dest + ".part";
  // Created afresh and never through a link; FFmpeg then writes into it.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  // The descriptor only served to create the file; remux opens it again by name.
  if (fd < 0 || ::close(fd) != 0) {
    *why = "cannot create " + temp;
    return false;
  }
  if (!remux(source, temp, times, why)) {
    ::unlink(temp.c_str());
    return false;
  }
  // Replaces an existing dest in one step, and only after the trailer was written and the file
  // closed.
  if (std::rename(temp.c_str(), dest.c_str()) != 0) {
    ::unlink(temp.c_str());
    *why = "cannot rename " + temp;
    return false;
  }
  return true;
}

bool make_preview_png(const std::string& source, std::string* png, std::string* why) {
  av_log_set_level(AV_LOG_QUIET);
  input_file in;
  int video = -1;
  return open_input(source, &in, &video, why) && first_frame_png(in, video, png, why);
}

bool make_preview_png_of_bytes(const std::string& bytes, std::string* png, std::string* why) {
  av_log_set_level(AV_LOG_QUIET);
  input_file in;
  int video = -1;
  // bytes outlives in, as the memory reader needs, because in is gone when this function returns.
  return open_memory_input(bytes, &in, &video, why) && first_frame_png(in, video, png, why);
}

std::string media_library_versions() {
  // The libraries pack a version as major, minor and micro, the last two in eight bits each:
  // 0x3C1064 reads as 60.16.100.
  const auto dotted = [](unsigned v) {
    return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
  };
  return std::string("FFmpeg ") + av_version_info() + " (libavformat " + dotted(avformat_version()) +
         ", libavcodec " + dotted(avcodec_version()) + ", libswscale " + dotted(swscale_version()) + ")";
}
