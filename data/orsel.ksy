---
meta:
  id: orsel
  title: ORSEL telemetry frame
  endian: le
  license: GPL-3.0-or-later
doc-ref: README.md, section "Channel keys" (the telemetry format description)
doc: |
  The ORSEL satellite's 61-byte telemetry frame: the payload of a KISS data frame without
  its command byte. The frame holds the on-board date and time, the temperature in tenths
  of a degree and 23 signed 16-bit channels. The fields below flatten a frame to the values
  that orsel-decode writes (`orsel-decode --format jsonl`): the channel keys are the
  captions in lower case with every run of other characters made one underscore.
  :field obc_year: obc_year
  :field obc_month: obc_month
  :field obc_day: obc_day
  :field obc_hour: obc_hour
  :field obc_minute: obc_minute
  :field obc_second: obc_second
  :field temperature: temperature
  :field current_eps_obc: current_eps_obc
  :field obc_bus_voltage: obc_bus_voltage
  :field eps_current: eps_current
  :field eps_bus_voltage: eps_bus_voltage
  :field solar_curr_base: solar_curr_base
  :field solar_volt_base: solar_volt_base
  :field solar_curr_top: solar_curr_top
  :field solar_volt_top: solar_volt_top
  :field solar_curr_behind_ant: solar_curr_behind_ant
  :field solar_volt_behind_ant: solar_volt_behind_ant
  :field solar_curr_right_side: solar_curr_right_side
  :field solar_volt_right_side: solar_volt_right_side
  :field solar_curr_left_side: solar_curr_left_side
  :field solar_volt_left_side: solar_volt_left_side
  :field magn_x_axis: magn_x_axis
  :field magn_y_axis: magn_y_axis
  :field magn_z_axis: magn_z_axis
  :field acc_x_axis: acc_x_axis
  :field acc_y_axis: acc_y_axis
  :field acc_z_axis: acc_z_axis
  :field gyro_x_axis: gyro_x_axis
  :field gyro_y_axis: gyro_y_axis
  :field gyro_z_axis: gyro_z_axis
seq:
  - id: frame_start
    type: u1
    doc: Frame byte 1; not telemetry.
  - id: frame_text
    size: 6
    doc: Frame bytes 2 to 7, shown as text by the program's console; not telemetry.
  - id: obc_year_since_2000
    type: u1
    doc: On-board clock, the year less 2000.
  - id: obc_month
    type: u1
  - id: obc_day
    type: u1
  - id: obc_hour
    type: u1
  - id: obc_minute
    type: u1
  - id: obc_second
    type: u1
  - id: temperature_tenths
    type: s1
    doc: Temperature in tenths of a degree Celsius.
  - id: spare
    type: u1
    doc: Frame byte 15; not telemetry.
  - id: current_eps_obc
    type: s2
    doc: Current EPS -> OBC (mA)
  - id: obc_bus_voltage
    type: s2
    doc: OBC Bus Voltage (mV)
  - id: eps_current
    type: s2
    doc: EPS Current (mA)
  - id: eps_bus_voltage
    type: s2
    doc: EPS Bus Voltage (mV)
  - id: solar_curr_base
    type: s2
    doc: Solar Curr Base (mA)
  - id: solar_volt_base
    type: s2
    doc: Solar Volt Base (mV)
  - id: solar_curr_top
    type: s2
    doc: Solar Curr Top (mA)
  - id: solar_volt_top
    type: s2
    doc: Solar Volt Top (mV)
  - id: solar_curr_behind_ant
    type: s2
    doc: Solar Curr behind Ant (mA)
  - id: solar_volt_behind_ant
    type: s2
    doc: Solar Volt behind Ant (mV)
  - id: solar_curr_right_side
    type: s2
    doc: Solar Curr Right Side (mA)
  - id: solar_volt_right_side
    type: s2
    doc: Solar Volt Right Side (mV)
  - id: solar_curr_left_side
    type: s2
    doc: Solar Curr Left Side (mA)
  - id: solar_volt_left_side
    type: s2
    doc: Solar Volt Left Side (mV)
  - id: magn_x_axis
    type: s2
    doc: Magn X Axis (µT)
  - id: magn_y_axis
    type: s2
    doc: Magn Y Axis (µT)
  - id: magn_z_axis
    type: s2
    doc: Magn Z Axis (µT)
  - id: acc_x_axis
    type: s2
    doc: Acc X Axis (g)
  - id: acc_y_axis
    type: s2
    doc: Acc Y Axis (g)
  - id: acc_z_axis
    type: s2
    doc: Acc Z Axis (g)
  - id: gyro_x_axis
    type: s2
    doc: Gyro X Axis (°/s)
  - id: gyro_y_axis
    type: s2
    doc: Gyro Y Axis (°/s)
  - id: gyro_z_axis
    type: s2
    doc: Gyro Z Axis (°/s)
  - id: frame_end
    size-eos: true
    valid:
      expr: _.size == 0
    doc: >-
      Nothing follows the 61 bytes: a longer frame is no telemetry frame (a shorter one ends
      before its last channel).
instances:
  obc_year:
    value: 2000 + obc_year_since_2000
    doc: On-board clock, the year.
  temperature:
    value: temperature_tenths / 10.0
    doc: Temperature (C)
