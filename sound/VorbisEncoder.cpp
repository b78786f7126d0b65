/*
 * Encodes interleaved 16-bit samples into a complete Ogg Vorbis stream in memory. The headers are
 * flushed to pages first; then the samples enter the encoder in chunks, and after each chunk Drain
 * carries what is ready from blocks to packets to pages. A write of zero frames ends the stream,
 * and a last flush brings out the page that is not yet full.
 */
#include "sound/VorbisEncoder.h"

#include <vorbis/vorbisenc.h>

namespace {

// A libogg page only points into the stream's own storage, which later calls on the stream may
// reuse, so the bytes are copied out at once.
void AppendPage(const ogg_page& page, std::vector<uint8_t>* out) {
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}

// Every finished block into packets and every full page into the output.
void Drain(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream, std::vector<uint8_t>* out) {
  while (vorbis_analysis_blockout(&dsp, &block) == 1) {
    vorbis_analysis(&block, nullptr);
    vorbis_bitrate_addblock(&block);
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
      ogg_stream_packetin(&stream, &packet);
      ogg_page page;
      while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(page, out);
    }
  }
}

}  // namespace

std::vector<uint8_t> EncodeVorbis(const int16_t* samples, uint32_t frames, uint32_t channels, uint32_t rate,
                                  float quality, int serial) {
  std::vector<uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (channels == 0 || vorbis_encode_init_vbr(&info, long(channels), long(rate), quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);

  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, &out);

  constexpr uint32_t kChunk = 4096;
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = frames - done < kChunk ? frames - done : kChunk;
    float** buffer = vorbis_analysis_buffer(&dsp, int(n));
    // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t c = 0; c < channels; ++c)
        buffer[c][i] = float(samples[size_t(done + i) * channels + c]) / 32768.0f;
    vorbis_analysis_wrote(&dsp, int(n));
    Drain(dsp, block, stream, &out);
    done += n;
  }
  // Zero frames tell the encoder that the input is over; without this the samples it still holds
  // back would not come out.
  vorbis_analysis_wrote(&dsp, 0);
  Drain(dsp, block, stream, &out);
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, &out);

  // The info goes last, as the dsp state refers to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}
