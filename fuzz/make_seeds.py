#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/TARGET/ (run once; the seeds
are kept in the repository). The frame_reply seeds follow its input layout: an operation byte,
8 argument bytes, then replies of a flags byte, a 16-bit length and the bytes."""
import pathlib
import struct
import xmlrpc.client

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


def calls():
    settings = {"desc_frequency": 10000000.0, "probe_signal_frequency": 1000.0,
                "number_points": 100, "number_charge_points": 100, "max_voltage": 5.0,
                "max_current": 25.0, "measure_flags": 1, "current_model_type": "Resistor",
                "current_model_nominal": 1e-06, "trigger_mode": "Manual"}
    table = {name: [1] * 3 for name in ("limit_mode_list", "gen_offset_list")}
    return {
        "set_settings": ("set_settings", (settings,)),
        "set_settings_auto": ("set_settings", (dict(settings, trigger_mode="Auto"),)),
        "set_settings_wrong_type": ("set_settings", (dict(settings, number_points="100"),)),
        "get_settings": ("get_settings", ()),
        "get_ivc": ("get_ivc", ()),
        "trigger_measurement": ("trigger_measurement", ()),
        "get_status_buttons": ("get_status_buttons", ()),
        "get_temp_probes": ("get_temp_probes", ()),
        "calibrate": ("calibrate", ({"type": 3},)),
        "get_last_operation_status": ("get_last_operation_status", ()),
        "set_coefficients": ("set_coefficients", (table,)),
        "get_coefficients": ("get_coefficients", ()),
        "struct_to_getter": ("get_settings", ({},)),
        "every_type": ("echo", ([1, -2, True, 1.5e-300, "text", b"\x00\x01",
                                  xmlrpc.client.DateTime("20240102T03:04:05"),
                                  {"nested": [[{"a": [1]}]]}],)),
    }


def rpc_seeds():
    for name, (method, params) in calls().items():
        body = xmlrpc.client.dumps(params, method)
        write("rpc_call_path", name + ".xml", body)
        write("xmlrpc_call", name + ".xml", body)
    raw = {
        "i8_nil": "<methodCall><methodName>m</methodName><params><param><value><i8>4294967296</i8>"
                  "</value></param><param><value><nil/></value></param></params></methodCall>",
        "cdata_untyped": "<?xml version='1.0'?><methodCall><methodName>m</methodName><params>"
                         "<param><value>plain<![CDATA[ & cdata]]></value></param></params></methodCall>",
        "fault_response": xmlrpc.client.dumps(xmlrpc.client.Fault(1, "boom"), methodresponse=True),
        "response": xmlrpc.client.dumps(({"status_code": 0, "status_msg": "OK"},), methodresponse=True),
        "entity": "<!DOCTYPE d [<!ENTITY a 'aaaa'>]><methodCall><methodName>&a;</methodName></methodCall>",
    }
    for name, body in raw.items():
        write("xmlrpc_call", name + ".xml", body)


def frame(kind, register, data=b"\x00\x00\x00\x00", crc=b"\x55\x66"):
    return bytes([kind, register]) + data + crc


def reply(data, flags=1):
    return bytes([flags]) + struct.pack(">H", len(data)) + data


def frame_seeds():
    args = bytes(8)
    ok_status = frame(0x47, 0x02, b"\x80\x00\x00\x01")
    seeds = {
        "raw_ok": bytes([0]) + b"\x47\x02\x11\x22\x33\x44\x00\x00" + reply(ok_status, 0),
        "status": bytes([1]) + args + reply(ok_status),
        "status_short": bytes([1]) + args + reply(ok_status[:5]),
        "status_wrong_id": bytes([1]) + args + reply(frame(0x47, 0x03), 0),
        "temperatures": bytes([2]) + args + reply(frame(0x47, 0x41, b"\x00\x19\x00\x1a")),
        "versions": bytes([3]) + args + reply(frame(0x47, 0x51, b"\x00\x02\x01\x00"))
                    + reply(frame(0x47, 0x53, b"\x00\x01\x04\x00")) + reply(frame(0x47, 0x52, b"\x00\x00\x03\xe8")),
        "sensor_mode": bytes([4]) + args + reply(frame(0x47, 0x13, b"\x00\x00\x03\xe8"))
                       + reply(frame(0x47, 0x14, b"\x00\x00\x07\xd0")),
        "frequency_refused": bytes([5]) + b"\x00\x00\x03\xe8" + bytes(4) + reply(frame(0x53, 0x11, b"\xff\xff\xfc\x17")),
        "eeprom_word": bytes([6]) + b"\x07\xb2" + bytes(6) + reply(frame(0x47, 0x61, b"\x07\xb2\x00\x7f")),
        # 8 points in one frame of 8: one readout with 32 payload bytes.
        "readout": bytes([7]) + b"\x08\x00\x08\x01" + bytes(4)
                   + reply(frame(0x41, 0x01, b"\x00\x00\x00\x20") + bytes(range(32))),
        "readout_short_payload": bytes([7]) + b"\x08\x00\x08\x01" + bytes(4)
                                 + reply(frame(0x41, 0x01, b"\x00\x00\x00\x20") + bytes(10)),
        "readout_long_announced": bytes([7]) + b"\x08\x00\x08\x01" + bytes(4)
                                  + reply(frame(0x41, 0x01, b"\x00\x00\xff\xff"), 3),
        "calibration_record": bytes([8]) + args + b"".join(
            reply(frame(0x47, 0x61, struct.pack(">HH", 1970 + i, i))) for i in range(6)),
        "wait_ready": bytes([9]) + args + reply(frame(0x47, 0x02, b"\x80\x00\x00\x00")) + reply(ok_status),
        "voltage_offset": bytes([10]) + args + reply(frame(0x47, 0x12, b"\x00\x00\x00\x0a"))
                          + reply(frame(0x47, 0x16, b"\x00\x00\x7f\xff")),
        "temp_calibration": bytes([11]) + args + b"".join(
            reply(frame(0x47, 0x61, struct.pack(">HH", 8100 + i, [1, 0, 0, 0][i]))) for i in range(4)),
        "silence": bytes([1]) + args,
    }
    for name, data in seeds.items():
        write("frame_reply", name, data)


def text_seeds():
    for name, text in {"plain": "client 8009", "tabs": "asa-cli\t 8009\r\n", "extra": "x 65535 more words",
                       "no_port": "client", "zero": "client 0", "big": "client 65536",
                       "not_ascii": "клиент 8009", "empty_name": " 8009"}.items():
        write("revealer_request", name, text)
    for name, text in {"english": "[DEFAULT]\nlanguage = English\n\n",
                       "russian": "[DEFAULT]\nlanguage = Русский\n",
                       "duplicate_key": "[DEFAULT]\nlanguage = English\nLANGUAGE = English\n",
                       "duplicate_section": "[DEFAULT]\n[other]\n[DEFAULT]\n",
                       "outside_section": "language = English\n[DEFAULT]\n",
                       "continuation": "[DEFAULT]\nlanguage = English\n  more\n",
                       "comments": "; note\n# note\n[DEFAULT] ; why\nlanguage : English ; inline\n"}.items():
        write("language_file", name, text)
    for name, text in {"root": "/", "index": "/index.html", "folder": "/docs", "page": "/docs/page.html?x=1#top",
                       "dots": "/docs/../../../secret.txt", "escaped": "/%2e%2e/%2E%2E/secret.txt",
                       "link": "/secret-link.txt", "link_folder": "/outside/secret.txt",
                       "relative_link": "/docs/relative-link.txt", "nul": "/index.html%00.png",
                       "backslash": "/..\\..\\secret.txt", "bad_escape": "/%zz/%4"}.items():
        write("site_path", name, text)


if __name__ == "__main__":
    rpc_seeds()
    frame_seeds()
    text_seeds()
