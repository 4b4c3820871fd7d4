// The game-specific controllers of the Famicom expansion port, each made for a few games:
// the HyperShot pads, the Mahjong controller, the Quiz King buzzers, the Family Trainer
// mat (side A or B) and the Top Rider bike. All answer on $4017.

#include "core/input/devices.h"

#include "cpu/bus.h"

// ---- HyperShot pads --------------------------------------------------------------------------

static uint8_t hyperShotByte, hyperShotLatch;

static uint8_t HyperShotPads_Read(int port, uint8_t soFar)
{
    return port == 0 ? soFar : uint8_t(soFar | hyperShotLatch);
}

static void HyperShotPads_Strobe(void)
{
    hyperShotLatch = uint8_t(hyperShotByte << 1);
}

static void HyperShotPads_Update(DeviceInputData *data, int attribute)
{
    (void)attribute;
    if (data)
        hyperShotByte = *static_cast<const uint8_t *>(data);
}

static const ExpansionDeviceOps HyperShotPadsDevice = {
    HyperShotPads_Read, nullptr, HyperShotPads_Strobe, HyperShotPads_Update, nullptr, nullptr,
};

const ExpansionDeviceOps *HyperShotPads_GetDevice(void)
{
    hyperShotByte = hyperShotLatch = 0;
    return &HyperShotPadsDevice;
}

// ---- Mahjong controller ----------------------------------------------------------------------

static uint32_t mahjongButtons;
static uint8_t mahjongShift;

static uint8_t Mahjong_Read(int port, uint8_t soFar)
{
    if (port == 0)
        return soFar;
    uint8_t value = uint8_t((soFar & ~0x02) | (mahjongShift >> 7 & 1) << 1);
    if (!debugPeekActive)
        mahjongShift = uint8_t(mahjongShift << 1);
    return value;
}

// Bits 1-2 choose which of the 21 buttons the next eight reads send.
static void Mahjong_Write(uint8_t v)
{
    switch ((v >> 1) & 3) {
    case 3:
        mahjongShift = uint8_t((mahjongButtons >> 14) & 0x7F);
        break;
    case 2:
        mahjongShift = uint8_t(mahjongButtons & 0xFF);
        break;
    case 1:
        mahjongShift = uint8_t((mahjongButtons >> 8) & 0x3F);
        break;
    default:
        mahjongShift = 0;
        break;
    }
}

static void Mahjong_Update(DeviceInputData *data, int attribute)
{
    (void)attribute;
    if (data)
        mahjongButtons = *static_cast<const uint32_t *>(data);
}

static const ExpansionDeviceOps MahjongDevice = {
    Mahjong_Read, Mahjong_Write, nullptr, Mahjong_Update, nullptr, nullptr,
};

const ExpansionDeviceOps *Mahjong_GetDevice(void)
{
    mahjongButtons = 0;
    mahjongShift = 0;
    return &MahjongDevice;
}

// ---- Quiz King buzzers -----------------------------------------------------------------------

static uint8_t quizKingByte, quizKingShift, quizKingFill;

// Three buzzers a read; the read moves on even while the debugger peeks.
static uint8_t QuizKing_Read(int port, uint8_t soFar)
{
    if (port == 0)
        return soFar;
    uint8_t value = uint8_t(soFar | (quizKingShift & 7) << 2);
    quizKingShift = uint8_t((quizKingShift >> 3) | (quizKingFill ? 0x28 : 0x38));
    return value;
}

static void QuizKing_Write(uint8_t v)
{
    quizKingFill = v & 4;
}

static void QuizKing_Strobe(void)
{
    quizKingShift = quizKingByte;
}

static void QuizKing_Update(DeviceInputData *data, int attribute)
{
    (void)attribute;
    if (data)
        quizKingByte = *static_cast<const uint8_t *>(data);
}

static const ExpansionDeviceOps QuizKingDevice = {
    QuizKing_Read, QuizKing_Write, QuizKing_Strobe, QuizKing_Update, nullptr, nullptr,
};

const ExpansionDeviceOps *QuizKing_GetDevice(void)
{
    quizKingByte = quizKingShift = 0;
    return &QuizKingDevice;
}

// ---- Family Trainer mat ----------------------------------------------------------------------

static uint32_t familyTrainerButtons;
static uint8_t familyTrainerOutput;
static char familyTrainerSide = 'A';

static uint8_t FamilyTrainer_Read(int port, uint8_t soFar)
{
    return port == 0 ? soFar : uint8_t(soFar | familyTrainerOutput);
}

// Bits 0-2 select a row of four buttons; a pressed button reads 0.
static void FamilyTrainer_Write(uint8_t v)
{
    uint32_t s;
    if (!(v & 1))
        s = familyTrainerButtons >> 8;
    else if (!(v & 2))
        s = familyTrainerButtons >> 4;
    else if (!(v & 4))
        s = familyTrainerButtons;
    else
        s = 0;
    uint8_t n = uint8_t(~s & 0x0F);
    if (familyTrainerSide == 'B')            // side B has the four lines in reverse order
        n = uint8_t((n & 1) << 3 | (n & 2) << 1 | (n & 4) >> 1 | (n & 8) >> 3);
    familyTrainerOutput = uint8_t(n << 1);
}

static void FamilyTrainer_Update(DeviceInputData *data, int attribute)
{
    (void)attribute;
    if (data)
        familyTrainerButtons = *static_cast<const uint32_t *>(data);
}

static const ExpansionDeviceOps FamilyTrainerDevice = {
    FamilyTrainer_Read, FamilyTrainer_Write, nullptr, FamilyTrainer_Update, nullptr, nullptr,
};

static const ExpansionDeviceOps *FamilyTrainer_GetDevice(char side)
{
    familyTrainerSide = side;
    familyTrainerOutput = 0;
    familyTrainerButtons = 0;
    return &FamilyTrainerDevice;
}

const ExpansionDeviceOps *FamilyTrainer_GetDeviceA(void)
{
    return FamilyTrainer_GetDevice('A');
}

const ExpansionDeviceOps *FamilyTrainer_GetDeviceB(void)
{
    return FamilyTrainer_GetDevice('B');
}

// ---- Top Rider -------------------------------------------------------------------------------

static uint32_t topRiderLatch, topRiderShift;

// One bit a read in bit 3, moving on even while the debugger peeks; bit 4 reads 0.
static uint8_t TopRider_Read(int port, uint8_t soFar)
{
    if (port == 0)
        return soFar;
    uint8_t value = uint8_t((soFar | (topRiderShift & 1) << 3) & ~0x10);
    topRiderShift >>= 1;
    return value;
}

static void TopRider_Write(uint8_t v)
{
    (void)v;                                 // any write reloads the shift word
    topRiderShift = topRiderLatch;
}

static void TopRider_Update(DeviceInputData *data, int attribute)
{
    (void)attribute;
    if (!data)
        return;
    uint32_t b = *static_cast<const uint8_t *>(data);
    topRiderLatch = b | b << 8 | b << 16;
}

static const ExpansionDeviceOps TopRiderDevice = {
    TopRider_Read, TopRider_Write, nullptr, TopRider_Update, nullptr, nullptr,
};

const ExpansionDeviceOps *TopRider_GetDevice(void)
{
    return &TopRiderDevice;
}
