// The Barcode World card reader on the Famicom expansion port: a swiped card's 13 digits
// and the letters "SUNSOFT" are sent serially in bit 2 of $4017, each byte framed by a
// start read and a stop read, least significant bit first and inverted.

#include "core/input/devices.h"

#include <cstring>

static constexpr int BARCODE_DATA_BYTES = BARCODE_CARD_DIGITS + 7;

static uint8_t barcodeData[BARCODE_DATA_BYTES];
static int32_t barcodeState = -1, barcodePosition, barcodeBits;
static uint8_t barcodeByte;
static int barcodeActive;

// The card moves on with every read, a debugger's too.
static uint8_t BarcodeWorld_Read(int port, uint8_t soFar)
{
    if (port == 0 || !barcodeActive)
        return soFar;
    uint8_t bit = 0;
    switch (barcodeState) {
    case 0:
        barcodeState = 1;
        barcodePosition = 0;
        bit = 1;
        break;
    case 1:
        barcodeState = 2;
        barcodeByte = barcodeData[barcodePosition];
        barcodeBits = 0;
        bit = 1;
        break;
    case 2:
        bit = (barcodeByte & 1) ^ 1;
        barcodeByte >>= 1;
        if (++barcodeBits == 8)
            barcodeState = 3;
        break;
    default:
        if (++barcodePosition == BARCODE_DATA_BYTES) {
            barcodeState = -1;
            barcodeActive = 0;
        } else {
            barcodeState = 1;
        }
        bit = 0;
        break;
    }
    return uint8_t((soFar & ~0x04) | bit << 2);
}

static void BarcodeWorld_Write(uint8_t v)
{
    (void)v;
}

static void BarcodeWorld_Update(DeviceInputData *data, int attribute)
{
    (void)attribute;
    if (!data)
        return;
    uint8_t *card = static_cast<uint8_t *>(data);
    if (!card[0])
        return;
    card[0] = 0;                             // the card is taken once
    std::memcpy(barcodeData, card + 1, BARCODE_CARD_DIGITS);
    std::memcpy(barcodeData + BARCODE_CARD_DIGITS, "SUNSOFT", 7);
    barcodeState = 0;
    barcodePosition = 0;
    barcodeActive = 1;
}

static const ExpansionDeviceOps BarcodeWorldDevice = {
    BarcodeWorld_Read, BarcodeWorld_Write, nullptr, BarcodeWorld_Update, nullptr, nullptr,
};

const ExpansionDeviceOps *BarcodeWorld_GetDevice(void)
{
    return &BarcodeWorldDevice;              // a card being sent keeps going
}
