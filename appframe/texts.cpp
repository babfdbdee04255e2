/*
 * Defines the texts as escaped bytes, so they do not depend on the encoding in which this source
 * is read. The header must come first: its extern declarations give these const arrays external
 * linkage, which they would otherwise lack.
 */
#include "texts.h"

// アプリの初期化に失敗
const char kTextInitApplicationFailed[] =
    "\x83\x41\x83\x76\x83\x8a\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94\x73";
// sizeof counts the terminator, hence the + 1; a dropped or doubled byte stops the build, a wrong
// one does not.
static_assert(sizeof(kTextInitApplicationFailed) == 20 + 1, "20 bytes");

// DirectShowの初期化に失敗
const char kTextInitDirectShowFailed[] =
    "DirectShow"
    "\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94\x73";
static_assert(sizeof(kTextInitDirectShowFailed) == 24 + 1, "24 bytes");

// フィルタ・グラフの作成に失敗
const char kTextBuildFilterGraphFailed[] =
    "\x83\x74\x83\x42\x83\x8b\x83\x5e\x81\x45\x83\x4f\x83\x89\x83\x74\x82\xcc\x8d\xec\x90\xac"
    "\x82\xc9\x8e\xb8\x94\x73";
static_assert(sizeof(kTextBuildFilterGraphFailed) == 28 + 1, "28 bytes");

const char kTextErrorCaption[] = "Error";

// 動画ファイルを開く
const char kTextOpenDialogTitle[] = "\x93\xae\x89\xe6\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xad";
// Nine characters of two bytes each.
static_assert(sizeof(kTextOpenDialogTitle) == 18 + 1, "18 bytes");

// 動画ファイル / *.avi;*.asf;*.wmv;*.mpg;*.mpeg;*.mov, All Files / *.*
const char kTextVideoFileFilter[] =
    "\x93\xae\x89\xe6\x83\x74\x83\x40\x83\x43\x83\x8b"
    "\0"
    "*.avi;*.asf;*.wmv;*.mpg;*.mpeg;*.mov\0"
    "All Files\0"
    "*.*\0";
// The literal's own terminator is the NUL that ends the list.
static_assert(sizeof(kTextVideoFileFilter) == 65, "65 bytes");
