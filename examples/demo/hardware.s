; SNES hardware registers used by the demo
INIDISP  = $2100        ; screen display: force blank, brightness
OBSEL    = $2101
BGMODE   = $2105
BG1SC    = $2107
BG12NBA  = $210B
VMAIN    = $2115
VMADDL   = $2116
VMDATAL  = $2118
CGADD    = $2121
CGDATA   = $2122
TM       = $212C
NMITIMEN = $4200
WRMPYA   = $4202
RDNMI    = $4210
MDMAEN   = $420B
DMAP0    = $4300
BBAD0    = $4301
A1T0L    = $4302
A1B0     = $4304
DAS0L    = $4305

WRAM     = $7E0000      ; work RAM, bank $7E
