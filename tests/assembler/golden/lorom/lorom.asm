; a LoROM program with its vector table and cartridge header
.org $8000
reset   sei
        clc
        xce
        jml main
vblank  rti
main    lda #$0f
        sta $2100
-       wai
        bra -

.int
NMI   = vblank
RESET = reset
IRQ   EQU $8100
.end

.cart
TITLE   = "Golden LoROM program 123"
MAKEUP  = $20
TYPE    = 0
SIZE    EQU 8
SRAM    = 0
COUNTRY = 1
LICENSE = $33
VERSION = 2
.end
