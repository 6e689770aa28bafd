; SNES hardware registers used by the demo

; Picture processing unit
INIDISP  = $2100        ; forced blank (bit 7) and brightness (bits 0-3)
BGMODE   = $2105        ; background mode
BG1SC    = $2107        ; background 1 map address and size
BG2SC    = $2108        ; background 2 map address and size
BG12NBA  = $210B        ; character addresses of backgrounds 1 and 2
BG1HOFS  = $210D        ; scroll registers, each written twice: low byte, then high byte
BG1VOFS  = $210E
BG2HOFS  = $210F
BG2VOFS  = $2110
VMAIN    = $2115        ; video memory address increment
VMADDL   = $2116        ; video memory word address
VMDATAL  = $2118        ; video memory data, low and high byte
CGADD    = $2121        ; colour memory address
CGDATA   = $2122        ; colour memory data, two writes per colour
TM       = $212C        ; layers on the main screen

; CPU
NMITIMEN = $4200        ; interrupt enable: bit 7 = vertical-blank interrupt
WRIO     = $4201        ; programmable I/O port
MDMAEN   = $420B        ; starts the DMA channels whose bits are set
RDNMI    = $4210        ; reading acknowledges the vertical-blank interrupt

; DMA channel 0
DMAP0    = $4300        ; transfer mode; bit 3 = fixed source address
BBAD0    = $4301        ; destination register ($21xx)
A1T0L    = $4302        ; source address, low word
A1B0     = $4304        ; source bank
DAS0L    = $4305        ; byte count, 0 = 65536

DMA_FIXED = %00001000   ; mode bit: the source address does not advance
DMA_TWO   = %00000001   ; mode 1: alternate between two registers (VMDATAL, VMDATAH)
