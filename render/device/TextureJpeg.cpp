#include "render/device/TextureJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libjpeg's header needs the C library's declarations first.
#include <jpeglib.h>

#include "platform/debug/Debug.h"

namespace {

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Writes the library's message with ".\n" to the developer channel and jumps
// back to the call that set up the error handling, which then fails.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX + 4];
  (*info->err->format_message)(info, message);
  std::strcat(message, ".\n");
  plat::debug::OutputDebugString(message);
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings of damaged data go to the developer channel, not to the terminal.
void JpegOutputMessage(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX + 4];
  (*info->err->format_message)(info, message);
  std::strcat(message, "\n");
  plat::debug::OutputDebugString(message);
}

void ReportFailure(const char* what, const char* name) {
  char line[512];
  if (name != nullptr) {
    std::snprintf(line, sizeof(line), "%s on image %s", what, name);
  } else {
    std::snprintf(line, sizeof(line), "%s", what);
  }
  char closing[520];
  std::snprintf(closing, sizeof(closing), "%s.\n", line);
  plat::debug::OutputDebugString(closing);
}

// The library's state lives in the caller's frame: the functions that set
// the jump up only touch it through a pointer, so nothing they hold is
// indeterminate after the jump.
struct CompressState {
  jpeg_compress_struct info;
  JpegError error;
  unsigned char* buffer = nullptr;
  unsigned long bytes = 0;
};

struct DecompressState {
  jpeg_decompress_struct info;
  JpegError error;
};

bool Compress(CompressState* s, const uint8_t* rgb, uint32_t width, uint32_t height) {
  s->info.err = jpeg_std_error(&s->error.manager);
  s->error.manager.error_exit = JpegErrorExit;
  s->error.manager.output_message = JpegOutputMessage;
  if (setjmp(s->error.jump) != 0) {
    jpeg_destroy_compress(&s->info);
    return false;
  }
  jpeg_create_compress(&s->info);
  jpeg_mem_dest(&s->info, &s->buffer, &s->bytes);
  s->info.image_width = width;
  s->info.image_height = height;
  s->info.input_components = 3;
  s->info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&s->info);
  jpeg_set_quality(&s->info, 90, TRUE);
  jpeg_start_compress(&s->info, TRUE);
  const size_t stride = size_t(width) * 3;
  while (s->info.next_scanline < s->info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(s->info.next_scanline) * stride);
    jpeg_write_scanlines(&s->info, &row, 1);
  }
  jpeg_finish_compress(&s->info);
  jpeg_destroy_compress(&s->info);
  return true;
}

bool Decompress(DecompressState* s, const uint8_t* data, size_t size, uint8_t* out, uint32_t width,
                uint32_t height) {
  s->info.err = jpeg_std_error(&s->error.manager);
  s->error.manager.error_exit = JpegErrorExit;
  s->error.manager.output_message = JpegOutputMessage;
  if (setjmp(s->error.jump) != 0) {
    jpeg_destroy_decompress(&s->info);
    return false;
  }
  jpeg_create_decompress(&s->info);
  jpeg_mem_src(&s->info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&s->info, TRUE);
  // Only a stream of the level's own size and three components may write
  // into the level.
  if (s->info.image_width != width || s->info.image_height != height || s->info.num_components != 3) {
    jpeg_destroy_decompress(&s->info);
    return false;
  }
  s->info.out_color_space = JCS_RGB;
  s->info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&s->info);
  if (s->info.output_width != width || s->info.output_height != height || s->info.output_components != 3) {
    jpeg_destroy_decompress(&s->info);
    return false;
  }
  const size_t stride = size_t(width) * 3;
  JSAMPARRAY row = (*s->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s->info), JPOOL_IMAGE,
                                                JDIMENSION(stride), 1);
  while (s->info.output_scanline < s->info.output_height) {
    const JDIMENSION y = s->info.output_scanline;
    jpeg_read_scanlines(&s->info, row, 1);
    std::memcpy(out + size_t(y) * stride, row[0], stride);
  }
  jpeg_finish_decompress(&s->info);
  jpeg_destroy_decompress(&s->info);
  return true;
}

}  // namespace

bool JpegCompressToMemory(const uint8_t* rgb, uint32_t width, uint32_t height, std::vector<uint8_t>& out,
                          const char* name) {
  CompressState state;
  const bool ok = Compress(&state, rgb, width, height);
  if (ok) out.insert(out.end(), state.buffer, state.buffer + state.bytes);
  std::free(state.buffer);
  if (!ok) ReportFailure("Previous error pertains to: JPEG Compression failed", name);
  return ok;
}

bool JpegDecompressFromMemory(const uint8_t* data, size_t size, uint8_t* out, uint32_t width,
                              uint32_t height) {
  DecompressState state;
  const bool ok = data != nullptr && size != 0 && Decompress(&state, data, size, out, width, height);
  if (!ok) ReportFailure("Previous error pertains to: JPEG Decompression failed", nullptr);
  return ok;
}
