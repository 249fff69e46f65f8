#include "hostmedia/common/ffmpeg_util.h"

namespace hostmedia {

SwsContext* Scaler::For(int srcW, int srcH, AVPixelFormat src, int dstW, int dstH, AVPixelFormat dst) {
  const int key[6] = {srcW, srcH, static_cast<int>(src), dstW, dstH, static_cast<int>(dst)};
  bool same = context_ != nullptr;
  for (int i = 0; i < 6 && same; ++i) same = key_[i] == key[i];
  if (same) return context_.get();
  context_.reset();
  SwsPtr made(sws_alloc_context());
  if (!made) return nullptr;
  SwsContext* c = made.get();
  const bool ok = av_opt_set_int(c, "srcw", srcW, 0) >= 0 && av_opt_set_int(c, "srch", srcH, 0) >= 0 &&
                  av_opt_set_int(c, "src_format", src, 0) >= 0 && av_opt_set_int(c, "dstw", dstW, 0) >= 0 &&
                  av_opt_set_int(c, "dsth", dstH, 0) >= 0 && av_opt_set_int(c, "dst_format", dst, 0) >= 0 &&
                  av_opt_set_int(c, "sws_flags", SWS_BICUBIC, 0) >= 0 &&
                  (src != AV_PIX_FMT_YUV420P || av_opt_set_int(c, "src_v_chr_pos", 128, 0) >= 0) &&
                  (dst != AV_PIX_FMT_YUV420P || av_opt_set_int(c, "dst_v_chr_pos", 128, 0) >= 0);
  if (!ok || sws_init_context(c, nullptr, nullptr) < 0) return nullptr;
  context_ = std::move(made);
  for (int i = 0; i < 6; ++i) key_[i] = key[i];
  return context_.get();
}

}  // namespace hostmedia
