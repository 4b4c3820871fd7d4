; The demo cartridge started when Tolvane is run without a game: diagonal stripes that
; scroll one pixel a frame, a bouncing ball sprite and a steady tone on the first
; square channel. NROM-256, vertical mirroring. Also used as a test fixture: every frame
; differs from the one before, and the sound is never silent.

.include "nes.inc"

    INES_HEADER 2, 1, 0, 1

.segment "ZEROPAGE"
frame:      .res 1
ballX:      .res 1
ballY:      .res 1
ballDX:     .res 1
ballDY:     .res 1
ptr:        .res 2

oam = $0200                     ; sprite page for OAM DMA

.segment "CODE"

reset:
    sei
    cld
    ldx #$40
    stx JOY2                    ; frame counter: no interrupt
    ldx #$FF
    txs
    inx
    stx PPUCTRL
    stx PPUMASK
    stx $4010
    bit PPUSTATUS
    WAIT_VBLANK

    txa
clear:
    sta $00, x
    sta $0300, x
    sta $0400, x
    sta $0500, x
    sta $0600, x
    sta $0700, x
    inx
    bne clear
    lda #$FF                    ; every sprite off screen
hide:
    sta oam, x
    inx
    bne hide
    WAIT_VBLANK

    lda #$3F                    ; palette
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
pal:
    lda palette, x
    sta PPUDATA
    inx
    cpx #32
    bne pal

    lda #$20                    ; both nametables: tile (row + column) & 3
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #0                      ; row
rows:
    ldx #0                      ; column
cols:
    txa
    sta ptr
    tya
    clc
    adc ptr
    and #3
    sta PPUDATA
    inx
    cpx #32
    bne cols
    iny
    cpy #30
    bne rows
    ldx #64                     ; attributes: palette 0
    lda #0
attr:
    sta PPUDATA
    dex
    bne attr

    lda #$24
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #0
rows2:
    ldx #0
cols2:
    txa
    sta ptr
    tya
    clc
    adc ptr
    and #3
    sta PPUDATA
    inx
    cpx #32
    bne cols2
    iny
    cpy #30
    bne rows2
    ldx #64
    lda #$55                    ; attributes: palette 1
attr2:
    sta PPUDATA
    dex
    bne attr2

    lda #120
    sta ballX
    lda #100
    sta ballY
    lda #1
    sta ballDX
    sta ballDY

    lda #$01                    ; the tone: square 1, 50% duty, constant volume
    sta SNDCHN
    lda #$BF
    sta $4000
    lda #$08                    ; no sweep
    sta $4001
    lda #$FD                    ; period 253: about 440 Hz
    sta $4002
    lda #$00
    sta $4003

    WAIT_VBLANK
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #%10000000              ; NMI on, sprites and background from table 0
    sta PPUCTRL
    lda #%00011110              ; show everything, no left clipping
    sta PPUMASK

forever:
    jmp forever

nmi:
    pha
    txa
    pha
    lda #>oam
    sta OAMDMA
    inc frame
    lda frame
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    lda #%10000000
    sta PPUCTRL

    lda ballX                   ; move the ball, bounce at the edges
    clc
    adc ballDX
    sta ballX
    cmp #248
    bcc :+
    lda #$FF
    sta ballDX
:   cmp #1
    bcs :+
    lda #1
    sta ballDX
:   lda ballY
    clc
    adc ballDY
    sta ballY
    cmp #224
    bcc :+
    lda #$FF
    sta ballDY
:   cmp #8
    bcs :+
    lda #1
    sta ballDY
:   lda ballY
    sta oam+0
    lda #4                      ; tile 4: the ball
    sta oam+1
    lda #0
    sta oam+2
    lda ballX
    sta oam+3

    pla
    tax
    pla
irq:
    rti

.segment "RODATA"
palette:
    .byte $0F, $11, $21, $31,  $0F, $15, $25, $35,  $0F, $19, $29, $39,  $0F, $12, $22, $32
    .byte $0F, $30, $27, $16,  $0F, $30, $27, $16,  $0F, $30, $27, $16,  $0F, $30, $27, $16

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    ; tile 0: empty
    .res 16, $00
    ; tile 1: solid colour 1
    .res 8, $FF
    .res 8, $00
    ; tile 2: diagonal, colour 2
    .byte $00, $00, $00, $00, $00, $00, $00, $00
    .byte $80, $40, $20, $10, $08, $04, $02, $01
    ; tile 3: checker, colour 3
    .byte $AA, $55, $AA, $55, $AA, $55, $AA, $55
    .byte $AA, $55, $AA, $55, $AA, $55, $AA, $55
    ; tile 4: the ball
    .byte $3C, $7E, $FF, $FF, $FF, $FF, $7E, $3C
    .byte $00, $18, $3C, $7E, $7E, $3C, $18, $00
