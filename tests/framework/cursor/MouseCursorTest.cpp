// The mouse cursor: its art, the device image built from the current frame
// (at most once per rendered frame), the hand-drawn cursor composed into the
// frame, showing and hiding, and the tick-time update.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../WorldTestSupport.h"
#include "CursorArtFixture.h"
#include "TestSupport.h"
#include "core/settings/Settings.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "platform/gfx/null/NullDevice.h"
#include "platform/input/Mouse.h"
#include "platform/window/Window.h"
#include "render/device/CursorDevice.h"
#include "render/device/SurfaceCopy.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"

using namespace vntest;

namespace {

class MouseCursorTest : public ::testing::Test {
 protected:
  MouseCursorTest() {
    DebugSwitches::HandDrawnCursor = false;
    StartRenderer(m_World.get());
    plat::input::WarpCursorClientPos(0, 0);
  }
  // A new renderer on the null device, whose cursor the tests read.
  static void StartRenderer(CGameWorld* world) {
    CRenderContext* context = world->GetRenderContext();
    context->Init(world->EnsureDeviceRasterizer(), nullptr);
    CSettingsData mode;
    mode.m_Width = 800;
    mode.m_Height = 600;
    mode.m_BitsPerPixel = 16;
    // Full screen: a window would show in the desktop's 32-bit format.
    mode.m_Fullscreen = 1;
    context->GetDeviceRasterizer()->Init(nullptr, mode, false);
    if (Device() != nullptr) Device()->RecordCalls(true);
  }
  ~MouseCursorTest() override { DebugSwitches::HandDrawnCursor = false; }

  std::unique_ptr<CMouseCursor> MakeCursor(const std::vector<CursorFrame>& frames) {
    WriteCursorArtSet("cursor.bin", frames);
    return std::make_unique<CMouseCursor>("cursor.bin");
  }
  CRenderContext* Context() { return m_World->GetRenderContext(); }
  static plat::gfx::null::NullDevice* Device() { return plat::gfx::null::AsNullDevice(GetD3DDevice()); }
  // Images handed to the device's cursor.
  static uint32_t Builds() {
    uint32_t count = 0;
    for (const plat::gfx::null::NullCall& call : Device()->Calls())
      if (call.name == "SetCursorProperties" && call.args[2] != 0) ++count;
    return count;
  }
  static uint32_t ImagePixel(int x, int y) {
    return Device()->CursorImage()[static_cast<size_t>(y) * Device()->CursorImageSize() + x];
  }
  // Counts the system cursor's show count without changing it.
  int ShowCount() {
    const int count = plat::window::ShowCursor(true) - 1;
    plat::window::ShowCursor(false);
    return count;
  }

  ScopedTempDir m_Dir;
  Journal m_Journal;
  std::unique_ptr<TestWorld> m_World = std::make_unique<TestWorld>(&m_Journal);
};

TEST_F(MouseCursorTest, DeviceImageIsTheLargestFrameSideRoundedUpToAPowerOfTwo) {
  struct Case {
    std::vector<CursorFrame> frames;
    int size;
  } cases[] = {
      {{Frame(20, 33)}, 64},
      {{Frame(32, 16)}, 32},
      {{Frame(1, 1)}, 1},
      {{Frame(16, 16), Frame(9, 17)}, 32},
      {{Frame(3, 3), Frame(40, 2), Frame(8, 8)}, 64},
  };
  for (const Case& c : cases) {
    auto cursor = MakeCursor(c.frames);
    ASSERT_NE(cursor->GetSprite(), nullptr);
    EXPECT_EQ(cursor->GetDeviceImageSize(), c.size);
    const uint32_t before = Builds();
    cursor->SetShape(0);
    EXPECT_EQ(Builds(), before + 1);
    EXPECT_EQ(Device()->CursorImageSize(), static_cast<uint32_t>(c.size));
  }
}

TEST_F(MouseCursorTest, ShapesBeyondTheLastFrameUseTheLast) {
  auto cursor = MakeCursor({Frame(4, 4), Frame(5, 5), Frame(6, 6)});
  const int requested[] = {0, 2, 3, 99, -4};
  const int expected[] = {0, 2, 2, 2, 0};
  for (size_t i = 0; i < std::size(requested); ++i) {
    cursor->SetShape(requested[i]);
    EXPECT_EQ(cursor->GetSprite()->GetFrame(), expected[i]) << requested[i];
    EXPECT_EQ(cursor->GetRequestedFrame(), expected[i]) << requested[i];
  }
}

TEST_F(MouseCursorTest, DeviceImageIsRebuiltAtMostOncePerRenderedFrame) {
  auto cursor = MakeCursor({Frame(8, 8), Frame(8, 8), Frame(8, 8)});
  const uint32_t start = Builds();
  cursor->SetShape(1);
  cursor->SetShape(2);  // same rendered frame: only asked for
  EXPECT_EQ(Builds(), start + 1);
  EXPECT_EQ(cursor->GetBuiltFrame(), 1);
  EXPECT_EQ(cursor->GetRequestedFrame(), 2);

  // The next draw sees the built frame differ from the requested one.
  cursor->Draw(Context(), true, static_cast<CSurfaceLock*>(nullptr));
  EXPECT_EQ(Builds(), start + 2);
  EXPECT_EQ(cursor->GetBuiltFrame(), 2);

  // Choosing the built shape again builds nothing; a new shape waits for
  // the next rendered frame.
  cursor->SetShape(2);
  EXPECT_EQ(Builds(), start + 2);
  Context()->EndScene();
  cursor->SetShape(0);
  EXPECT_EQ(Builds(), start + 3);
  EXPECT_EQ(cursor->GetBuildStamp(), Context()->GetFrameNumber());
  cursor->Draw(Context(), true, static_cast<CSurfaceLock*>(nullptr));
  EXPECT_EQ(Builds(), start + 3);
}

TEST_F(MouseCursorTest, DeviceImageHoldsTheFrameAtItsHotSpot) {
  CursorFrame frame = Frame(4, 3, -2, -1);
  frame.argb = {
      0xFF0000FFu, 0xFFFFFFFFu, 0x00000000u, 0xFF000000u,  //
      0xA0FF0000u, 0x40FF0000u, 0x00000000u, 0xFF00FF00u,  //
      0x00000000u, 0x00000000u, 0x00000000u, 0xFFFFFFFFu,  //
  };
  auto cursor = MakeCursor({frame, Frame(2, 2, 5, 5)});
  cursor->SetShape(0);
  ASSERT_EQ(Device()->CursorImageSize(), 4u);
  EXPECT_EQ(Device()->CursorHotSpotX(), 2u);
  EXPECT_EQ(Device()->CursorHotSpotY(), 1u);
  auto at = [&](int x, int y) { return ImagePixel(x, y); };
  EXPECT_EQ(at(0, 0), 0xFF0000F8u);  // 5-bit channels widened, opaque
  EXPECT_EQ(at(1, 0), 0xFFF8FCF8u);
  EXPECT_EQ(at(2, 0), 0u);           // transparent stays clear
  EXPECT_EQ(at(3, 0), 0xFF000000u);  // black is opaque, not clear
  // Mostly covered texels become solid; lightly covered ones keep their
  // coverage.
  EXPECT_EQ(at(0, 1), 0xFFF80000u);
  EXPECT_EQ(at(1, 1), 0x40F80000u);
  EXPECT_EQ(at(0, 3), 0u);
  // Positive offsets put the hot spot at the image's corner.
  Context()->EndScene();
  cursor->SetShape(1);
  EXPECT_EQ(Device()->CursorHotSpotX(), 0u);
  EXPECT_EQ(Device()->CursorHotSpotY(), 0u);
}

TEST_F(MouseCursorTest, HiddenCursorStillGetsAWholeImage) {
  auto cursor = MakeCursor({Frame(2, 2), Frame(2, 2)});
  cursor->Show(false);
  cursor->SetShape(1);
  ASSERT_EQ(Device()->CursorImageSize(), 2u);
  EXPECT_EQ(ImagePixel(0, 0), 0xFFF80000u);
  EXPECT_FALSE(cursor->IsActive());
}

TEST_F(MouseCursorTest, HandDrawnCursorIsComposedIntoTheFrameInAnEvenRectangle) {
  auto cursor = MakeCursor({Frame(15, 9)});
  DebugSwitches::HandDrawnCursor = true;
  EXPECT_FALSE(cursor->IsHardwareCursor());
  const uint32_t builds = Builds();
  std::vector<uint16_t> pixels(800 * 600, 0x1234);
  // The display's description with pixels of our own (a description has no
  // pitch until it is locked).
  CSurfaceLock frame = *Context()->GetDeviceRasterizer()->GetSurfaceLock();
  frame.m_Pixels = pixels.data();
  frame.m_Pitch = 800 * 2;
  plat::input::WarpCursorClientPos(100, 50);

  // A tick-time draw of an untextured cursor draws nothing.
  cursor->Draw(Context(), false, &frame);
  EXPECT_EQ(pixels[50 * 800 + 100], 0x1234);
  EXPECT_FALSE(cursor->HasSurfaces());

  cursor->Draw(Context(), true, &frame);
  int32_t rect[4];
  cursor->GetLastRect(rect);
  EXPECT_EQ(rect[0], 100);
  EXPECT_EQ(rect[1], 50);
  EXPECT_EQ(rect[2] - rect[0] + 1, 16);
  EXPECT_EQ(rect[3] - rect[1] + 1, 10);
  EXPECT_TRUE(cursor->HasSurfaces());
  const uint16_t red565 = 0xF800;
  EXPECT_EQ(pixels[50 * 800 + 100], red565);
  EXPECT_EQ(pixels[58 * 800 + 114], red565);
  // The rectangle's extra column and row show what was under them.
  EXPECT_EQ(pixels[50 * 800 + 115], 0x1234);
  EXPECT_EQ(pixels[59 * 800 + 100], 0x1234);
  EXPECT_EQ(pixels[49 * 800 + 100], 0x1234);
  EXPECT_EQ(pixels[50 * 800 + 99], 0x1234);
  // No device image is built while the cursor is hand-drawn.
  EXPECT_EQ(Builds(), builds);

  // Near the edge the copy is clipped to the frame.
  plat::input::WarpCursorClientPos(795, 595);
  cursor->Draw(Context(), true, &frame);
  EXPECT_EQ(pixels[595 * 800 + 795], red565);
  EXPECT_EQ(pixels[599 * 800 + 799], red565);
}

TEST_F(MouseCursorTest, ShowingChangesTheSystemCursorOnlyOnAChange) {
  auto cursor = MakeCursor({Frame(2, 2)});
  EXPECT_TRUE(cursor->IsActive());
  const int count = ShowCount();
  cursor->Show(true);
  EXPECT_EQ(ShowCount(), count);
  cursor->Show(false);
  EXPECT_FALSE(cursor->IsActive());
  EXPECT_EQ(ShowCount(), count - 1);
  EXPECT_FALSE(Device()->CursorVisible());
  cursor->Show(false);
  EXPECT_EQ(ShowCount(), count - 1);
  cursor->Show(true);
  EXPECT_EQ(ShowCount(), count);
  EXPECT_TRUE(Device()->CursorVisible());

  // The hand-drawn cursor keeps the system cursor hidden either way.
  DebugSwitches::HandDrawnCursor = true;
  cursor->Show(false);
  cursor->Show(true);
  EXPECT_EQ(ShowCount(), count - 2);
  plat::window::ShowCursor(true);
  plat::window::ShowCursor(true);
}

TEST_F(MouseCursorTest, TickUpdateFollowsTheMouseOnlyWhenItMoved) {
  auto cursor = MakeCursor({Frame(2, 2)});
  SetDeviceCursorPosition(-5, -5, 0);
  plat::input::WarpCursorClientPos(0, 0);
  cursor->Update();  // the sprite already stands at the mouse
  EXPECT_EQ(Device()->CursorX(), -5);
  plat::input::WarpCursorClientPos(40, 30);
  cursor->Update();
  EXPECT_EQ(Device()->CursorX(), 40);
  EXPECT_EQ(Device()->CursorY(), 30);
  EXPECT_EQ(static_cast<int>(cursor->GetSprite()->m_PosX), 40);
  EXPECT_EQ(static_cast<int>(cursor->GetSprite()->m_PosY), 30);
}

TEST_F(MouseCursorTest, MissingOrDamagedArtLeavesAnInactiveCursor) {
  std::vector<unsigned char> damaged = BuildCursorArtSet({Frame(4, 4)});
  damaged.resize(damaged.size() - 10);
  WriteBytes("damaged.bin", damaged);
  WriteBytes("other.bin", BuildCursorArtSet({Frame(4, 4)}, "arrow"));
  for (const char* file : {"missing.bin", "damaged.bin", "other.bin"}) {
    LogCapture log;
    CMouseCursor cursor(file);
    EXPECT_EQ(cursor.GetSprite(), nullptr) << file;
    EXPECT_FALSE(cursor.IsActive()) << file;
    const uint32_t builds = Builds();
    cursor.SetShape(1);
    cursor.Show(true);
    cursor.Update();
    cursor.Draw(Context(), true, static_cast<CSurfaceLock*>(nullptr));
    EXPECT_EQ(Builds(), builds) << file;
    EXPECT_EQ(cursor.GetDeviceImageSize(), 0) << file;
  }
}

TEST_F(MouseCursorTest, TruncatedArtSetsAreRefusedWithoutReadingPastTheirEnd) {
  const std::vector<unsigned char> whole = BuildCursorArtSet({Frame(3, 2), Frame(2, 3, -1, -1)});
  for (size_t size = 0; size < whole.size(); size += 7) {
    WriteBytes("cut.bin", std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<long>(size)));
    LogCapture log;
    CArtSet art("cut.bin");
    EXPECT_FALSE(art.HasImage()) << size;
    EXPECT_EQ(art.CreateSprite("mousecursor"), nullptr) << size;
  }
  WriteBytes("whole.bin", whole);
  CArtSet art("whole.bin");
  ASSERT_NE(art.CreateSprite("MOUSECURSOR"), nullptr);
}

TEST_F(MouseCursorTest, CursorCopyClipsToBothSurfacesAndRefusesMixedFormats) {
  std::vector<uint16_t> a(10 * 10, 1), b(10 * 10, 2);
  CSurfaceLock la, lb;
  la.m_Pixels = a.data();
  lb.m_Pixels = b.data();
  la.m_Width = lb.m_Width = la.m_Height = lb.m_Height = 10;
  la.m_Pitch = lb.m_Pitch = 20;
  la.m_BitsPerPixel = lb.m_BitsPerPixel = 16;
  b[0 * 10 + 0] = 7;
  // Source x -5 and destination x 10 would copy nothing; source -2 to 3
  // copies from column 0 to column 5, two columns narrower.
  EXPECT_TRUE(BlitSurfaceRect(&la, 3, 0, 4, 1, &lb, -2, 0));
  EXPECT_EQ(a[5], 7);
  EXPECT_EQ(a[3], 1);
  EXPECT_EQ(a[6], 2);
  EXPECT_EQ(a[7], 1);
  EXPECT_TRUE(BlitSurfaceRect(&la, 8, 8, 5, 5, &lb, 0, 0));
  EXPECT_EQ(a[9 * 10 + 9], 2);
  lb.m_BitsPerPixel = 32;
  a.assign(a.size(), 1);
  EXPECT_FALSE(BlitSurfaceRect(&la, 0, 0, 2, 2, &lb, 0, 0));
  EXPECT_EQ(a[0], 1);
  lb.m_BitsPerPixel = 16;
  lb.m_Pixels = nullptr;
  EXPECT_FALSE(BlitSurfaceRect(&la, 0, 0, 2, 2, &lb, 0, 0));
}

TEST_F(MouseCursorTest, TheShippedCursorArtLoadsAndTheWorldDrawsIt) {
  const std::string shipped = std::string(VN_BUILD_DIR) + "/data/ui/global/mousecursor.bin";
  ASSERT_TRUE(std::filesystem::exists(shipped));
  std::filesystem::create_directories("data/ui/global");
  std::filesystem::copy_file(shipped, "data/ui/global/mousecursor.bin");
  m_World.reset();
  m_World = std::make_unique<TestWorld>(&m_Journal);
  CMouseCursor* cursor = m_World->GetMouseCursor();
  ASSERT_NE(cursor, nullptr);
  ASSERT_NE(cursor->GetSprite(), nullptr);
  EXPECT_EQ(cursor->GetSprite()->GetFrameCount(), 20);
  CRenderContext* context = m_World->GetRenderContext();
  StartRenderer(m_World.get());

  const uint32_t builds = Builds();
  plat::input::WarpCursorClientPos(12, 34);
  m_World->Render(context, 0.0f);
  EXPECT_EQ(Builds(), builds + 1);
  ASSERT_EQ(Device()->CursorImageSize(), 32u);
  EXPECT_EQ(Device()->CursorHotSpotX(), 0u);
  EXPECT_EQ(Device()->CursorHotSpotY(), 0u);
  EXPECT_EQ(ImagePixel(0, 0), 0xFF000000u);  // the arrow's tip
  EXPECT_EQ(Device()->CursorX(), 12);
  EXPECT_EQ(Device()->CursorY(), 34);

  // The cross aims with its centre.
  context->EndScene();
  cursor->SetShape(1);
  EXPECT_EQ(Device()->CursorHotSpotX(), 8u);
  EXPECT_EQ(Device()->CursorHotSpotY(), 8u);
  m_World->Render(context, 0.0f);
  EXPECT_EQ(Builds(), builds + 2);
}

}  // namespace
