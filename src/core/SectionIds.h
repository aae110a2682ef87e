// RenderWare section types (chunk IDs) that the program itself tests or writes. The names shown to the
// user come from the catalogue, RW_Secs.ini.
#pragma once

#include <cstdint>

namespace strandel {

// Compile-time constants for the type number in a section header, to compare with
// TSecRecord::SecType, for instance through ChildOfType. They are values stored in files, so
// changing one makes the program miss the sections that existing files carry under it.
constexpr uint32_t rwStruct = 0x01;
constexpr uint32_t rwString = 0x02;
constexpr uint32_t rwExtension = 0x03;
constexpr uint32_t rwCamera = 0x05;
constexpr uint32_t rwTexture = 0x06;
constexpr uint32_t rwMaterial = 0x07;
constexpr uint32_t rwMaterialList = 0x08;
constexpr uint32_t rwWorldSector = 0x09; // an Atomic Section of a world
constexpr uint32_t rwPlaneSection = 0x0A;
constexpr uint32_t rwWorld = 0x0B;
constexpr uint32_t rwFrameList = 0x0E;
constexpr uint32_t rwGeometry = 0x0F;
constexpr uint32_t rwClump = 0x10;
constexpr uint32_t rwLight = 0x12;
constexpr uint32_t rwAtomic = 0x14;
constexpr uint32_t rwTextureNative = 0x15;
constexpr uint32_t rwTexDictionary = 0x16;
constexpr uint32_t rwGeometryList = 0x1A;
constexpr uint32_t rwAnimation = 0x1B;
constexpr uint32_t rwRightToRender = 0x1F;
constexpr uint32_t rwUVAnimDict = 0x2B;
// From here on the low byte alone does not tell types apart: 0x50E ends in the same 0x0E as
// rwFrameList, so compare the whole value.
constexpr uint32_t rwMorph = 0x105;
constexpr uint32_t rwSkyMipmap = 0x110;
constexpr uint32_t rwSkin = 0x116;
constexpr uint32_t rwHAnim = 0x11E;
constexpr uint32_t rwUserData = 0x11F;
constexpr uint32_t rwMatFx = 0x120;
constexpr uint32_t rwUVAnim = 0x135;
constexpr uint32_t rwBinMesh = 0x50E;
constexpr uint32_t rwNativeData = 0x510;
// Above 0x00FFFFFF, PlausibleType accepts only numbers whose upper 24 bits are 0x0253F2, as in
// this group.
constexpr uint32_t rwPipelineSet = 0x0253F2F3;
constexpr uint32_t rwSpecularMaterial = 0x0253F2F6;
constexpr uint32_t rw2dEffect = 0x0253F2F8;
constexpr uint32_t rwNightColors = 0x0253F2F9;
constexpr uint32_t rwCollisionModel = 0x0253F2FA;
constexpr uint32_t rwReflectionMaterial = 0x0253F2FC;
constexpr uint32_t rwBreakable = 0x0253F2FD;
constexpr uint32_t rwFrameName = 0x0253F2FE;

} // namespace strandel
