#include "bridge/notice_texts.hpp"

#include "fakes/bilingual.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vrr::bridge {
namespace {

TEST(NoticeTexts, BothLanguages) {
  const test::BilingualCase cases[] = {
      {stranger_refusal_text,
       "🔒 Sorry, only the people the owner of this assistant has allowed can use it here.",
       "🔒 Üzgünüm, bu asistanı burada yalnızca sahibinin izin verdiği kişiler kullanabilir."},
      {interrupted_line, "↻ This answer was interrupted by a restart and prepared again.",
       "↻ Bu yanıt yeniden başlatma nedeniyle yarıda kaldı ve yeniden hazırlandı."},
  };
  test::expect_bilingual(cases);
}

TEST(NoticeTexts, RefusalSpeaksTheRoomsLanguage) {
  EXPECT_NE(stranger_refusal_text(Lang::En), stranger_refusal_text(Lang::Tr));
  EXPECT_TRUE(stranger_refusal_text(Lang::Tr).find("izin") != std::string::npos);
}

}  // namespace
}  // namespace vrr::bridge
